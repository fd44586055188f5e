#!/usr/bin/env python3
"""compare_with_reference.py - rootio's simple.root against the ROOT-written reference, record by record.

usage: compare_with_reference.py OURS SHARED_DIR [MORE.root ...]

OURS is the simple.root that write_interop_files writes (tree "tree", "fake data", one/I two/F
three/C, 4 entries); SHARED_DIR holds reference/uproot-simple.root (ROOT 6.06),
reference/uproot-sample-5.30.00-zlib.root and tools/rootdump.py. Exit status 77 (skipped) when
they are not there, as on a clone without the shared folder.

Both files are dumped with `rootdump.py --mask` (dates and UUIDs masked). Every record outside the
StreamerInfo must then match line for line, once the differences listed in ALLOWED are masked in
both; each listed difference that occurs is printed with its reason. The StreamerInfo record is
compared class by class with the reference of the same ROOT generation as our class versions (the
5.30 file for the ROOT 5 set, the 6.06 file for the ROOT 6 set), element titles (member comments,
which rootio words itself), byte counts and buffer offsets masked; the StreamerInfo records of the
MORE files (e.g. a tree with every leaf type) are compared the same way.
"""
import difflib
import os
import re
import subprocess
import sys

# (what differs, the reason, pattern, replacement): applied to both dumps outside the StreamerInfo.
ALLOWED = [
    ('file name and size', 'the size follows from the StreamerInfo record, see below',
     r'^file \S+: \d+ bytes$', 'file <name>: <size> bytes'),
    ('fVersion', 'rootio writes as ROOT 5.34/03 (53403); the reference was written by ROOT 6.06 (60600)',
     r'^(  fVersion = )\d+$', r'\1<version>'),
    ('fEND, fSeekFree, fSeekInfo, fNbytesInfo, fSeekKeys, TFree fFirst',
     'offsets after the TTree record move with the StreamerInfo size and with the record order',
     r'^(  (?:fEND|fSeekFree|fSeekInfo|fNbytesInfo) = )\d+$', r'\1<offset>'),
    ('', '', r'fSeekKeys=\d+', 'fSeekKeys=<offset>'),
    ('', '', r'fFirst=\d+', 'fFirst=<offset>'),
    ('offsets of the KeysList, StreamerInfo and FreeSegments records', 'as above',
     r'^record @\d+ \((KeysList|StreamerInfo|FreeSegments)\)$', r'record @<offset> (\1)'),
    ('', '', r'(Name="simple.root" Title="")', r'\1'),
    ('Nbytes of the TTree record and its compressed block',
     'the compressed bytes differ: another deflate implementation at the same level 1 (ObjLen equal)',
     r'Nbytes=\d+( Version=4 ObjLen=1743 .*ClassName="TTree")', r'Nbytes=<zipped>\1'),
    ('', '', r'^(  payload: compressed, )\d+( bytes in file -> 1743)$', r'\1<zipped>\2'),
    ('', '', r'(block "ZL" method=8 compressed=)\d+( uncompressed=1743 )', r'\1<zipped>\2'),
    ('TAttLine and TAttFill class versions', 'v1 in the ROOT 5 set rootio writes, v2 in ROOT 6 (same bytes)',
     r'(TAtt(?:Line|Fill)) v[12] ', r'\1 v<1|2> '),
]
# SeekKey of the records after the TTree; the records before it sit at equal offsets.
LATE_RECORD_KEY = (r'SeekKey=\d+( SeekPdir=100 ClassName="(?:TFile|TList)")', r'SeekKey=<offset>\1')


def dump(rootdump, path):
    out = subprocess.run([sys.executable, rootdump, '--mask', path], capture_output=True, text=True, check=True)
    return out.stdout.rstrip('\n').split('\n')


def split_records(lines):
    """Header lines, then {kind: [record lines, ...]} in file order, and the order of kinds."""
    header, records, order = [], {}, []
    current = None
    for line in lines:
        m = re.match(r'^record @\S+ \((.*)\)$', line)
        if m:
            current = []
            records.setdefault(m.group(1), []).append(current)
            order.append(m.group(1))
        if line.startswith('summary:'):
            current = None
            header.append(line)
            continue
        (current if current is not None else header).append(line)
    return header, records, order


def normalise(lines, fired):
    out = []
    for line in lines:
        for what, reason, pattern, repl in ALLOWED:
            new = re.sub(pattern, repl, line)
            if new != line and what:
                fired.setdefault(what, reason)
            line = new
        line = re.sub(LATE_RECORD_KEY[0], LATE_RECORD_KEY[1], line)
        out.append(line)
    return out


def streamer_classes(si_lines):
    """{class name: normalised lines of its TStreamerInfo}, and the names of other top-level items."""
    classes, others = {}, []
    current = None
    for line in si_lines:
        if re.match(r'^    \[\d+\] = ', line):
            current = None
            continue
        m = re.match(r'^          fName = "(.*)"$', line)
        if m and current is None:
            current = classes.setdefault(m.group(1), [])
            continue
        m = re.match(r'^        fName="(.+)" nobjects=', line)
        if m and current is None:
            others.append(m.group(1))
        if current is None:
            continue
        line = re.sub(r'@\d+', '@N', line)
        line = re.sub(r'bytecount=\d+', 'bytecount=N', line)
        line = re.sub(r'class tag \d+|0x8[0-9a-f]{7}', 'TAG', line)
        line = re.sub(r'^( {14,}fTitle = ).*$', r'\1<member comment>', line)
        current.append(line)
    return classes, others


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    ours, shared = sys.argv[1], sys.argv[2]
    rootdump = os.path.join(shared, 'tools', 'rootdump.py')
    ref6 = os.path.join(shared, 'reference', 'uproot-simple.root')
    ref5 = os.path.join(shared, 'reference', 'uproot-sample-5.30.00-zlib.root')
    if not all(os.path.exists(p) for p in (rootdump, ref6, ref5)):
        print(f'skipped: no reference files under {shared}')
        return 77

    problems = []
    ours_lines, ref_lines = dump(rootdump, ours), dump(rootdump, ref6)
    for lines, name in ((ours_lines, 'ours'), (ref_lines, 'reference')):
        unexplained = [l for l in lines if 'UNEXPLAINED' in l]
        if name == 'ours' and unexplained:
            problems.append('rootdump could not account for bytes of our file:\n  ' + '\n  '.join(unexplained))
    ours_header, ours_records, ours_order = split_records(ours_lines)
    ref_header, ref_records, ref_order = split_records(ref_lines)

    fired = {}
    print('record order, ours:      ' + ', '.join(ours_order))
    print('record order, reference: ' + ', '.join(ref_order))
    if sorted(ours_order) != sorted(ref_order):
        problems.append('the files hold different records')
    elif ours_order != ref_order:
        fired['record order'] = ('KeysList after StreamerInfo, the order of ROOT 5 (TFile::Close writes the '
                                 'StreamerInfo first); ROOT 6.06 wrote the KeysList first; readers follow the pointers')

    def compare(label, a, b):
        diff = list(difflib.unified_diff(normalise(b, fired), normalise(a, fired), 'reference', 'ours', lineterm='', n=1))
        if diff:
            problems.append(f'{label} differs:\n' + '\n'.join(diff))

    compare('the file header', ours_header, ref_header)
    for kind in ref_records:
        if kind == 'StreamerInfo' or kind not in ours_records:
            continue
        for i, (a, b) in enumerate(zip(ours_records[kind], ref_records[kind])):
            compare(f'{kind} record {i}', a, b)

    # The StreamerInfo: against the reference of the same generation, class by class.
    version = int(re.search(r'fVersion = (\d+)', '\n'.join(ours_header)).group(1)) % 1000000
    si_ref_path = ref5 if version < 60000 else ref6
    ref_classes, ref_others = streamer_classes(split_records(dump(rootdump, si_ref_path))[1]['StreamerInfo'][0])
    for path, records in [(ours, ours_records)] + [(p, split_records(dump(rootdump, p))[1]) for p in sys.argv[3:]]:
        label = os.path.basename(path)
        classes, others = streamer_classes(records['StreamerInfo'][0])
        print(f'{label}: {len(classes)} streamer infos compared with {os.path.basename(si_ref_path)}')
        unused_leaves = {c for c in ref_classes if c.startswith('TLeaf') and c != 'TLeaf'} - set(classes)
        missing = set(ref_classes) - set(classes) - unused_leaves
        extra = set(classes) - set(ref_classes)
        if missing or extra:
            problems.append(f'{label}: StreamerInfo classes missing {sorted(missing)}, not in the reference {sorted(extra)}')
        for name in classes:
            if name in ref_classes and classes[name] != ref_classes[name]:
                diff = difflib.unified_diff(ref_classes[name], classes[name], 'reference', 'ours', lineterm='', n=1)
                problems.append(f'{label}: StreamerInfo of {name} differs:\n' + '\n'.join(diff))
        if others != ref_others:
            fired[f'StreamerInfo extra items: ours {others}, reference {ref_others}'] = (
                'the listOfRules TList (schema rules for TTree versions up to 18) only matters to ROOT when it '
                'reads trees older than version 19; readers of our v19 trees do not use it')
    fired['StreamerInfo size and element titles'] = (
        'member comments are rootio\'s own words, so byte counts and the compressed size differ; '
        'names, types, sizes, versions and checksums are compared')

    print('differences accepted, with their reasons:')
    for what, reason in fired.items():
        print(f'  - {what}: {reason}')
    if problems:
        print('\nDIFFERENCES NOT ACCOUNTED FOR:')
        for p in problems:
            print(p)
        print('0 passed, 1 failed')
        return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
