// The whole framework in one include.
#pragma once

#include "framework/control_dump.h"
#include "framework/controls.h"
#include "framework/extctrls.h"
#include "framework/forms.h"
#include "framework/graphics.h"
#include "framework/stdctrls.h"
