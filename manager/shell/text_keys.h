// Every key that the user interface asks the language files for; each shipped language
// file has a text for all of them.
#pragma once

namespace gs {

inline constexpr const char* kTextKeys[] = {
    "Disk", "Junction", "Add", "Browse", "Synchronize", "Path", "Delete", "Synchronization",
    "SYNC_CONFIRM", "SynchronizationCompleted", "SYNC_COMP", "Warning", "NOT_FROM_RAM",
    "IS_DESKTOP_FOLDER", "USER_CANCEL", "IN_USE", "JunctionPointCreated", "JUNCTION_OK",
    "REMOVE_JUNCTION", "Yes", "No", "OK", "DYNAMIC_TITLE", "DYNAMIC_DESC", "Size", "MB", "Format",
    "System", "RAMDisk", "Free", "NO_MEMORY", "RAMDISK_CREATE_FAIL", "RAMDISK_CREATE_OK",
    "SYSVAR_CHANGE", "FORMAT_DISK", "REMOVE_DISK", "CONFIRM_REBOOT", "Apply Settings",
};

}  // namespace gs
