#!/usr/bin/env python3
"""Reads the resources back from built Windows binaries, as the shell's property page and
the loader see them: the version resource of every file, and the manifest and icon of the
programs that carry them. binutils' windres extracts the resource section of each file.

    check_resources.py WINDRES VERSION ENTRY...

Each ENTRY is PATH:KIND[:manifest=ARCH][:comctl][:icon], KIND app, dll or driver; ARCH x86 or
amd64. Prints one line per file; exits 1 on the first file that falls short.
"""
import struct
import subprocess
import sys
import tempfile
import os
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
FILE_TYPES = {'app': 1, 'dll': 2, 'driver': 3}  # VFT_APP, VFT_DLL, VFT_DRV
WINDOWS_7 = '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'
WINDOWS_10 = '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPAT = '{urn:schemas-microsoft-com:compatibility.v1}'
SETTINGS = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'


class Fault(Exception):
    pass


def align4(n):
    return (n + 3) & ~3


def read_id(data, at):
    """A .res type or name: 0xFFFF and a number, or a NUL-terminated UTF-16 string."""
    first, = struct.unpack_from('<H', data, at)
    if first == 0xFFFF:
        return struct.unpack_from('<H', data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from('<H', data, end)[0] != 0:
        end += 2
    return data[at:end].decode('utf-16-le'), end + 2


def resources(windres, path):
    """{(type, name): data} of the file's resources (windres writes them as a .res file)."""
    with tempfile.TemporaryDirectory() as folder:
        res = os.path.join(folder, 'out.res')
        run = subprocess.run([windres, '-i', path, '-O', 'res', '-o', res], capture_output=True, text=True)
        if run.returncode != 0:
            raise Fault(f'windres could not read its resources: {run.stderr.strip()}')
        data = open(res, 'rb').read()
    found = {}
    at = 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from('<II', data, at)
        kind, after = read_id(data, at + 8)
        name, after = read_id(data, after)
        body = at + header
        if size:
            found[(kind, name)] = data[body:body + size]
        at = align4(body + size)
    return found


def version_block(data, at=0):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, children)."""
    length, value_length, text = struct.unpack_from('<HHH', data, at)
    end = at + length
    key_end = at + 6
    while struct.unpack_from('<H', data, key_end)[0] != 0:
        key_end += 2
    key = data[at + 6:key_end].decode('utf-16-le')
    value_at = align4(key_end + 2)
    value_bytes = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_bytes]
    children = []
    child = align4(value_at + value_bytes)
    while child < end:
        node = version_block(data, child)
        children.append(node)
        child = align4(child + struct.unpack_from('<H', data, child)[0])
    return key, value, children


def check_version(data, kind, version, file_name):
    key, fixed, children = version_block(data)
    if key != 'VS_VERSION_INFO' or len(fixed) < 52:
        raise Fault('the version resource has no fixed file information')
    fields = struct.unpack_from('<13I', fixed)
    if fields[0] != 0xFEEF04BD:
        raise Fault('the fixed file information has the wrong signature')
    major, minor, patch = (int(part) for part in version.split('.'))
    packed = ((major << 16) | minor, patch << 16)
    if (fields[2], fields[3]) != packed or (fields[4], fields[5]) != packed:
        raise Fault(f'file or product version is not {version}.0')
    if fields[9] != FILE_TYPES[kind]:
        raise Fault(f'file type {fields[9]}, expected {FILE_TYPES[kind]} ({kind})')
    strings = {}
    for child_key, _, tables in children:
        if child_key == 'StringFileInfo':
            for _, _, entries in tables:
                for name, value, _ in entries:
                    strings[name] = value.decode('utf-16-le').rstrip('\0')
    expected = {'CompanyName': 'Morvane', 'FileVersion': version, 'ProductVersion': version,
                'OriginalFilename': file_name}
    for name, value in expected.items():
        if strings.get(name) != value:
            raise Fault(f'{name} is {strings.get(name)!r}, expected {value!r}')
    for name in ('ProductName', 'FileDescription', 'LegalCopyright'):
        if not strings.get(name):
            raise Fault(f'{name} is missing')
    if 'Morvane' not in strings['LegalCopyright']:
        raise Fault(f'LegalCopyright {strings["LegalCopyright"]!r} does not name Morvane')
    return strings


def check_manifest(data, arch, common_controls):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        raise Fault(f'the manifest is not XML: {error}')
    identity = root.find(f'{ASM_V1}assemblyIdentity')
    if identity is None or identity.get('processorArchitecture') != arch:
        raise Fault(f'the manifest does not name the architecture {arch}')
    level = root.find(f'.//{ASM_V3}requestedExecutionLevel')
    if level is None or level.get('level') != 'requireAdministrator':
        raise Fault('the manifest does not ask for administrator rights')
    supported = {node.get('Id') for node in root.iter(f'{COMPAT}supportedOS')}
    for needed, name in ((WINDOWS_7, 'Windows 7'), (WINDOWS_10, 'Windows 10')):
        if needed not in supported:
            raise Fault(f'the manifest does not list {name} as supported')
    aware = root.find(f'.//{SETTINGS}dpiAware')
    if aware is None or aware.text.strip().lower() != 'true':
        raise Fault('the manifest does not declare DPI awareness')
    controls = [node for node in root.iter(f'{ASM_V1}assemblyIdentity')
                if node.get('name') == 'Microsoft.Windows.Common-Controls' and node.get('version') == '6.0.0.0']
    if common_controls and not controls:
        raise Fault('the manifest does not ask for common controls 6')


def check_icon(found):
    groups = [data for (kind, _), data in found.items() if kind == RT_GROUP_ICON]
    if not groups:
        raise Fault('no icon')
    group = groups[0]
    _, _, count = struct.unpack_from('<HHH', group, 0)
    sizes = []
    for index in range(count):
        width, _, _, _, _, _, _, image_id = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * index)
        image = found.get((RT_ICON, image_id))
        if image is None or image[:8] != b'\x89PNG\r\n\x1a\n':
            raise Fault(f'icon image {image_id} is missing or not a PNG')
        sizes.append(width or 256)
    for needed in (16, 32, 48, 256):
        if needed not in sizes:
            raise Fault(f'the icon has no {needed}x{needed} image (has {sorted(sizes)})')
    return sorted(sizes)


def check(windres, version, entry):
    path, kind, *options = entry.split(':')
    found = resources(windres, path)
    versions = [data for (k, _), data in found.items() if k == RT_VERSION]
    if not versions:
        raise Fault('no version resource')
    strings = check_version(versions[0], kind, version, os.path.basename(path))
    notes = [strings['FileDescription']]
    arch = next((o.split('=', 1)[1] for o in options if o.startswith('manifest=')), None)
    if arch:
        manifest = found.get((RT_MANIFEST, 1))
        if manifest is None:
            raise Fault('no application manifest (RT_MANIFEST 1)')
        check_manifest(manifest, arch, 'comctl' in options)
        notes.append(f'manifest {arch}')
    if 'icon' in options:
        notes.append(f'icon {check_icon(found)}')
    return notes


def main():
    windres, version, *entries = sys.argv[1:]
    for entry in entries:
        path = entry.split(':')[0]
        if not os.path.isfile(path):
            print(f'FAIL: {path} is missing (build the win32 and win64 trees)')
            return 1
        try:
            notes = check(windres, version, entry)
        except (Fault, struct.error) as error:
            print(f'FAIL: {path}: {error}')
            return 1
        print(f'OK: {path}: {version}, ' + ', '.join(notes))
    return 0


if __name__ == '__main__':
    sys.exit(main())
