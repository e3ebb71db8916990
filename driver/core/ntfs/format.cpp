/*
 * Builds a complete empty NTFS volume. Format converts the label, builds the upcase and
 * attribute-definition tables, and checks the parameters into a VolumeState. It then places the
 * fixed areas, allocates a zeroed in-memory MFT and creates the system files. Last, it writes the
 * root index block, the cluster bitmap, and the MFT with its mirror through one VolumeWriter. Each
 * step returns false to stop the chain. FormatVolume owns the state, reports the layout even after
 * a failure and frees the state. VolumeSizeFormattable runs only the parameter checks, on a
 * throwaway state.
 */
#include "ntfs/format.h"

#include <string.h>

#include "ntfs/attrdef_table.h"
#include "ntfs/attribute.h"
#include "ntfs/format_steps.h"
#include "ntfs/index.h"
#include "ntfs/mft_record.h"
#include "ntfs/multi_sector.h"
#include "ntfs/ntfs_constants.h"
#include "ntfs/upcase_table.h"

namespace mv {

// Fixed geometry: 512-byte sectors and clusters, 4 heads, 63 sectors per track, start sector 1,
// zone multiplier 1. All other fields stay zero, so compression, force and no_action are off. A 64
// MiB disk gives 131072 sectors.
FormatParameters DriverFormatParameters(uint8_t* block, ChunkTable* chunks, int64_t disk_size) {
  FormatParameters parameters{};
  parameters.target_block = block;
  parameters.disk_size = disk_size;
  parameters.heads = 4;
  parameters.partition_start_sector = 1;
  parameters.sector_size = 512;
  parameters.sectors_per_track = 63;
  parameters.mft_zone_multiplier = 1;
  parameters.sector_count = disk_size / 512;
  parameters.cluster_size = 512;
  parameters.volume_label = "RAMDISK";
  parameters.chunk_table = chunks;
  return parameters;
}

namespace {

using namespace ntfs;

// Both tables live in the state for the later steps; a null result has already been logged by
// AllocateOrLog.
bool LoadTables(VolumeState& state, LogSink& log) {
  state.upcase = static_cast<uint16_t*>(AllocateOrLog(*state.allocator, log, kUpcaseBytes));
  if (state.upcase == nullptr) return false;
  BuildUpcaseTable(state.upcase);
  state.attrdef = static_cast<uint8_t*>(AllocateOrLog(*state.allocator, log, kAttrDefSize));
  if (state.attrdef == nullptr) return false;
  BuildAttrDefTable(state.attrdef);
  return true;
}

// The root's index block, protected, through its run list.
bool WriteIndexBlock(VolumeState& state, const VolumeWriter& writer, LogSink& log) {
  // The fixups are applied only for the write. Unprotecting afterwards, even when the write
  // failed, leaves the in-memory block readable again.
  if (!ProtectRecord(state.index_block, state.index_block_size)) {
    log.Print("ntfs_mst_pre_write_fixup() failed in upgrade_to_large_index.");
    return false;
  }
  bool written =
      WriteThroughRuns(writer, state.index_block_runs, state.cluster_size, state.index_block, state.index_block_size);
  UnprotectRecord(state.index_block, state.index_block_size);
  if (!written) log.Print("ntfs_rlwrite unknown error");
  return written;
}

bool WriteClusterBitmap(VolumeState& state, const VolumeWriter& writer, LogSink& log) {
  uint8_t* record = MftRecord(state, kRecordBitmap);
  uint32_t data = FindAttribute(record, kAttrData, nullptr, 0);
  if (data == 0) {
    log.Print("BUG: $DATA attribute not found.");
    return false;
  }
  // A resident bitmap is copied into the $Bitmap record itself and reaches the disk with the MFT.
  // This is why this step must run before WriteMftAndMirror.
  if (record[data + kAttrNonResident] == 0) {
    memcpy(ResidentValue(record, data), state.cluster_bitmap.bits, state.cluster_bitmap.size);
    return true;
  }
  if (!WriteThroughRuns(writer, state.cluster_bitmap_runs, state.cluster_size, state.cluster_bitmap.bits,
                        state.cluster_bitmap.size)) {
    log.Print("ntfs_rlwrite unknown error");
    return false;
  }
  return true;
}

bool WriteMftAndMirror(VolumeState& state, const VolumeWriter& writer, LogSink& log) {
  for (uint32_t i = 0; i < state.mft_records; ++i) {
    // E.g. mft_lcn 32, 512-byte clusters and 1024-byte records put record 3 at 16384 + 3072 =
    // 19456.
    uint64_t position = state.mft_lcn * state.cluster_size + uint64_t{i} * state.mft_record_size;
    if (!WriteProtectedRecord(writer, position, MftRecord(state, i), state.mft_record_size)) {
      log.Print("ntfs_mst_pwrite unknown error");
      return false;
    }
  }
  // Lowering the update sequence number first makes the mirror's protected bytes equal
  // to those just written to the MFT.
  // A mirror cluster larger than the MFT gets the records that exist and no more.
  uint64_t mirror_records = RunListClusters(state.mirror_runs) * state.cluster_size / state.mft_record_size;
  if (mirror_records > state.mft_records) mirror_records = state.mft_records;
  for (uint32_t i = 0; i < mirror_records; ++i) {
    uint8_t* record = MftRecord(state, i);
    DecrementUpdateSequenceNumber(record);
    uint64_t position = state.mirror_lcn * state.cluster_size + uint64_t{i} * state.mft_record_size;
    if (!WriteProtectedRecord(writer, position, record, state.mft_record_size)) {
      log.Print("ntfs_mst_pwrite unknown error");
      return false;
    }
  }
  return true;
}

void ReportLayout(const VolumeState& state, FormatLayout* layout) {
  // The layout is optional.
  if (layout == nullptr) return;
  *layout = FormatLayout{state.sector_count,  state.cluster_size, state.cluster_count,
                         state.mft_lcn,       state.mft_bitmap_lcn, state.mirror_lcn,
                         state.logfile_lcn,   state.logfile_size, state.initial_mft_zone_end,
                         state.serial_number};
}

bool Format(VolumeState& state, const FormatParameters& parameters, const CorePorts& ports) {
  LogSink& log = *ports.log;
  // A negative disk size is treated as 0.
  state.disk_size = parameters.disk_size < 0 ? 0 : static_cast<uint64_t>(parameters.disk_size);
  state.major_version = 3;
  state.minor_version = 1;
  if (parameters.volume_label != nullptr &&
      !ConvertName(parameters.volume_label, state.label, &state.label_length, log)) {
    log.Print("Could not copy volume name");
    return false;
  }
  // The order matters. CheckFormatParameters fills in the sizes that PlaceFixedAreas uses, and
  // PlaceFixedAreas sets mft_size, which the allocation below needs.
  if (!LoadTables(state, log) || !CheckFormatParameters(parameters, state, log) || !PlaceFixedAreas(state, log)) {
    return false;
  }
  state.mft = static_cast<uint8_t*>(AllocateOrLog(*ports.allocator, log, state.mft_size));
  if (state.mft == nullptr) return false;
  memset(state.mft, 0, state.mft_size);

  VolumeWriter writer{ports.allocator, parameters.target_block, parameters.chunk_table, state.disk_size,
                      parameters.no_action};
  // The steps short-circuit in order, and the bitmap goes before the MFT for the resident case
  // above.
  return CreateSystemFiles(state, ports, writer) && WriteIndexBlock(state, writer, log) &&
         WriteClusterBitmap(state, writer, log) && WriteMftAndMirror(state, writer, log);
}

}  // namespace

bool FormatVolume(const FormatParameters& parameters, const CorePorts& ports, FormatLayout* layout) {
  VolumeState* state = VolumeStateCreate(*ports.allocator);
  if (state == nullptr) {
    ports.log->Print("Could not create volume");
    return false;
  }
  bool formatted = Format(*state, parameters, ports);
  // The layout is filled from whatever the state holds, so after a failure some fields may still
  // be zero.
  ReportLayout(*state, layout);
  VolumeStateFree(state);
  return formatted;
}

bool VolumeSizeFormattable(const FormatParameters& parameters, const CorePorts& ports) {
  VolumeState* state = VolumeStateCreate(*ports.allocator);
  if (state == nullptr) return true;
  const bool fits = CheckFormatParameters(parameters, *state, *ports.log);
  VolumeStateFree(state);
  return fits;
}

}  // namespace mv
