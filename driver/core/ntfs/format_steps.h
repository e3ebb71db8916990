// The formatter's steps, in the order format.cpp runs them. Each logs its own failure.
#pragma once

#include "ntfs/format.h"
#include "ntfs/volume_state.h"
#include "ntfs/volume_writer.h"
#include "port/core_ports.h"

namespace mv::ntfs {

// Checks the parameters and derives sector count, volume size, cluster size and count,
// MFT record and index block sizes.
bool CheckFormatParameters(const FormatParameters& parameters, VolumeState& state, LogSink& log);

// The cluster bitmap, the MFT bitmap, and the places of the MFT, its bitmap, the mirror,
// the log file, the boot file and the bad-cluster stream.
bool PlaceFixedAreas(VolumeState& state, LogSink& log);

// Lays out the 27 records in state.mft and builds the root's index block; non-resident
// values other than the MFT, its mirror and the cluster bitmap are written on the way.
bool CreateSystemFiles(VolumeState& state, const CorePorts& ports, const VolumeWriter& writer);

}  // namespace mv::ntfs
