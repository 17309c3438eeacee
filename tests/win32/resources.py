#!/usr/bin/python3
"""Checks the executable's resources against what Halvorine must carry, field by field.

    resources.py EXE ICON_SOURCE                  read with pefile (Debian's python3-pefile)
    resources.py EXE ICON_SOURCE --reader R.exe   read by R.exe's Win32 resource calls, under wine

ICON_SOURCE is the 256 x 256 PNG that the icon group must hold unchanged (the default window
icon is made from the same file). Prints one line per check; exits 1 when any fails.
"""
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ENGLISH_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
MANIFEST_ID = 1
ICON_GROUP_ID = 32512

# The version block. The numbers are the configured version; the texts carry the package's.
FIXED = {
    'file version': '2.1.0.0',
    'product version': '2.1.0.0',
    'flags mask': 0x3F,
    'flags': 0,
    'operating system': 0x40004,  # 32-bit Windows on Windows NT
    'file type': 1,  # application
    'file subtype': 0,
}
STRING_TABLE = '000004b0'  # language neutral, Unicode
STRINGS = {
    'CompanyName': 'tarvessa',
    'FileDescription': 'halvorine',
    'FileVersion': '0.1.0',
    'ProductName': 'halvorine',
    'ProductVersion': '0.1.0',
}
TRANSLATIONS = [(0x0000, 0x04B0)]
# The manifest's one dependency.
COMMON_CONTROLS = {
    'type': 'win32',
    'name': 'Microsoft.Windows.Common-Controls',
    'version': '6.0.0.0',
    'processorArchitecture': '*',
    'publicKeyToken': '6595b64144ccf1df',
    'language': '*',
}
# The icon group, in order: (size, stored as).
ICONS = [(256, 'png'), (128, 'dib'), (64, 'dib'), (48, 'dib'), (32, 'dib'), (16, 'dib')]

ASM = '{urn:schemas-microsoft-com:asm.v1}'
failures = []


def check(what, got, want):
    ok = got == want
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {got!r}" + ('' if ok else f', want {want!r}'))
    if not ok:
        failures.append(what)


def check_manifest(text):
    """The manifest holds the Common Controls dependency and nothing else."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return check('manifest is XML', str(error), 'parsed')
    check('manifest root', root.tag, ASM + 'assembly')
    check('manifest version', root.get('manifestVersion'), '1.0')
    # No execution level, DPI awareness, compatibility section or anything else.
    check('manifest elements', [child.tag for child in root], [ASM + 'dependency'])
    identities = root.findall(f'{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity')
    check('manifest dependencies', [dict(identity.attrib) for identity in identities],
          [COMMON_CONTROLS])


def check_with_pefile(path, icon_source):
    import pefile

    pe = pefile.PE(path)
    check('machine', pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE['IMAGE_FILE_MACHINE_AMD64'])
    check('subsystem', pe.OPTIONAL_HEADER.Subsystem,
          pefile.SUBSYSTEM_TYPE['IMAGE_SUBSYSTEM_WINDOWS_GUI'])
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return check('resources', 'none', 'present')

    # type -> id -> language -> bytes
    tree = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                key = entry.id if entry.id is not None else str(entry.name)
                tree.setdefault(kind.id, {}).setdefault(key, {})[language.id] = data
    check('resource types', sorted(tree), sorted([RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST]))
    check('resource languages',
          sorted({language for ids in tree.values() for langs in ids.values() for language in langs}),
          [ENGLISH_US])

    check('version block ids', sorted(tree.get(RT_VERSION, {})), [1])
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, 'VS_FIXEDFILEINFO', None) else None
    if fixed is None:
        return check('version block', 'none', 'present')

    def dotted(high, low):
        return f'{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}'

    for what, got in [
        ('file version', dotted(fixed.FileVersionMS, fixed.FileVersionLS)),
        ('product version', dotted(fixed.ProductVersionMS, fixed.ProductVersionLS)),
        ('flags mask', fixed.FileFlagsMask),
        ('flags', fixed.FileFlags),
        ('operating system', fixed.FileOS),
        ('file type', fixed.FileType),
        ('file subtype', fixed.FileSubtype),
    ]:
        check(what, got, FIXED[what])

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b'StringFileInfo':
            tables += [(table.LangID.decode(), {k.decode(): v.decode() for k, v in table.entries.items()})
                       for table in info.StringTable]
        elif info.Key == b'VarFileInfo':
            for var in info.Var:
                for text in var.entry.values():
                    words = [int(word, 16) for word in text.split()]
                    translations += list(zip(words[0::2], words[1::2]))
    check('string tables', [name for name, _ in tables], [STRING_TABLE])
    check('string table entries', tables[0][1] if tables else {}, STRINGS)
    check('translation', translations, TRANSLATIONS)

    manifests = tree.get(RT_MANIFEST, {})
    check('manifest ids', sorted(manifests), [MANIFEST_ID])
    check_manifest(manifests.get(MANIFEST_ID, {}).get(ENGLISH_US, b'').decode('utf-8', 'replace'))

    check('icon group ids', sorted(tree.get(RT_GROUP_ICON, {})), [ICON_GROUP_ID])
    group = tree.get(RT_GROUP_ICON, {}).get(ICON_GROUP_ID, {}).get(ENGLISH_US, b'')
    if len(group) < 6:
        return check('icon group', 'none', 'present')
    count = int.from_bytes(group[4:6], 'little')
    images, stored = [], []
    for i in range(count):
        entry = group[6 + 14 * i:6 + 14 * (i + 1)]
        size = entry[0] or 256
        bits = int.from_bytes(entry[6:8], 'little')
        icon_id = int.from_bytes(entry[12:14], 'little')
        data = tree.get(RT_ICON, {}).get(icon_id, {}).get(ENGLISH_US, b'')
        images.append((size, bits))
        if data.startswith(b'\x89PNG\r\n\x1a\n'):
            stored.append('png')
            check('the 256 image is the icon set\'s own PNG', data == open(icon_source, 'rb').read(), True)
        else:
            width = int.from_bytes(data[4:8], 'little', signed=True)
            height = int.from_bytes(data[8:12], 'little', signed=True)
            depth = int.from_bytes(data[14:16], 'little')
            compression = int.from_bytes(data[16:20], 'little')
            # An icon's DIB is twice as high: the colour image and the mask.
            ok = (width, height, depth, compression) == (size, 2 * size, 32, 0)
            stored.append('dib' if ok else f'dib {width}x{height // 2} {depth}bpp compression {compression}')
    check('icon images (size, bits a pixel)', images, [(size, 32) for size, _ in ICONS])
    check('icon images stored as', stored, [how for _, how in ICONS])


def check_with_reader(path, reader):
    result = subprocess.run(['wine', reader, path], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=120)
    facts = {}
    for line in result.stdout.decode('utf-8', 'replace').splitlines():
        name, _, value = line.partition('\t')
        facts[name] = value.rstrip('\r')
    check('reader exit status', result.returncode, 0)

    check('file version', facts.get('version.file'), FIXED['file version'])
    check('product version', facts.get('version.product'), FIXED['product version'])
    for what, key in [('flags mask', 'flags_mask'), ('flags', 'flags'),
                      ('operating system', 'os'), ('file type', 'type')]:
        check(what, facts.get('version.' + key), hex(FIXED[what]))
    check('translation', facts.get('version.translation'),
          ' '.join(f'{hex(language)}/{hex(page)}' for language, page in TRANSLATIONS))
    for name, value in STRINGS.items():
        check(f'{STRING_TABLE}\\{name}', facts.get('version.string.' + name), value)
    check_manifest(facts.get('manifest', ''))
    check('icon group count', facts.get('icon_group.count'), str(len(ICONS)))
    for size, how in ICONS:
        check(f'icon {size} stored as', facts.get(f'icon.{size}.stored'),
              'png' if how == 'png' else f'dib {size}x{size} 32bpp compression 0')
        check(f'icon {size} as loaded', facts.get(f'icon.{size}.loaded'), f'{size}x{size} 32bpp')


def main():
    args = sys.argv[1:]
    if len(args) == 2:
        check_with_pefile(*args)
    elif len(args) == 4 and args[2] == '--reader':
        check_with_reader(args[0], args[3])
    else:
        sys.exit(__doc__)
    if failures:
        print(f'failed: {", ".join(failures)}')
        sys.exit(1)


if __name__ == '__main__':
    main()
