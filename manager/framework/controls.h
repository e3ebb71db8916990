// Components, controls, windowed and windowless controls, and the hooks the application
// installs: one include for all of them.
#pragma once

#include "framework/component.h"
#include "framework/control.h"
#include "framework/hooks.h"
#include "framework/win_control.h"
