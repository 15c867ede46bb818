"""The file-manager adapters against the real helper: the python menu providers with fake
file-manager modules and fake file objects, and the generated static menus of the others.
Run by CTest through Debian's /usr/bin/python3 (see CMakeLists.txt for the environment)."""
import configparser
import fnmatch
import importlib.util
import os
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import types
import unittest
import urllib.parse

HELPER = os.environ['PICTAVO_SHELL']
GENERATOR = os.environ['PICTAVO_SHELL_GEN']
FAKE_PROGRAM = os.environ['PICTAVO_FAKE_PROGRAM']
TEMPLATE = os.environ['PICTAVO_PY_TEMPLATE']
CASES = os.environ['PICTAVO_CASES']
MIME_DIR = '/usr/share/mime'
GUARD_SECONDS = 60  # only against a hang when nothing was started


def load_cases():
    cases = []
    with open(CASES, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            name, selection, types_, titles = line.split('\t')
            cases.append({
                'name': name,
                'selection': selection.split(' '),
                'types': [] if types_ == '-' else [int(t) for t in types_.split(',')],
                'titles': [] if titles == '-' else titles.split(','),
            })
    return cases


# --- fake file-manager modules --------------------------------------------------------------

class FakeMenuItem:
    def __init__(self, **props):
        self.props = props
        self.handlers = []

    def connect(self, signal, callback, *args):
        self.handlers.append((signal, callback, args))

    def activate(self):
        for signal, callback, args in self.handlers:
            if signal == 'activate':
                callback(self, *args)


class FakeLocation:
    def __init__(self, path):
        self._path = path

    def get_path(self):
        return self._path


class FakeFileInfo:
    """What the providers use of Nautilus.FileInfo / Thunarx.FileInfo."""

    def __init__(self, path, virtual=False):
        self._location = FakeLocation(None if virtual else path)
        self._dir = os.path.isdir(path) if path else False

    def get_location(self):
        return self._location

    def is_directory(self):
        return self._dir


def fake_file_manager_module(name):
    module = types.ModuleType('gi.repository.' + name)
    module.MenuProvider = type('MenuProvider', (), {})
    module.MenuItem = FakeMenuItem
    return module


def install_fake_gi():
    fakes = {name: fake_file_manager_module(name) for name in ('Nautilus', 'Thunarx')}
    try:
        import gi
        import gi.repository  # noqa: F401
        original = gi.require_version

        def require_version(namespace, version):
            if namespace not in fakes:
                original(namespace, version)
        gi.require_version = require_version
    except ImportError:
        gi = types.ModuleType('gi')
        gi.require_version = lambda namespace, version: None
        gi.repository = types.ModuleType('gi.repository')
        gi.repository.GObject = types.SimpleNamespace(GObject=type('GObject', (), {}))
        gi.__path__ = []
        gi.repository.__path__ = []
        sys.modules['gi'] = gi
        sys.modules['gi.repository'] = gi.repository
    for name, module in fakes.items():
        sys.modules['gi.repository.' + name] = module


def load_adapter(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# --- reading what the stand-in program reports ------------------------------------------------

class ReportPipe:
    def __init__(self, path):
        self.path = path
        os.mkfifo(path, 0o600)
        # Opened before anything starts, so the program never waits for the reader.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)

    def read(self):
        data = b''
        poller = select.poll()
        poller.register(self.fd, select.POLLIN)
        while poller.poll(GUARD_SECONDS * 1000):
            try:
                chunk = os.read(self.fd, 4096)
            except BlockingIOError:
                continue
            if not chunk:
                break
            data += chunk
        os.close(self.fd)
        report = {'args': [], 'lines': None, 'loaded': []}
        for line in data.decode('utf-8', 'surrogateescape').splitlines():
            key, _, value = line.partition(':')
            if key == 'arg':
                report['args'].append(value)
            elif key == 'lines':
                report['lines'] = int(value)
            elif key == 'loaded':
                report['loaded'].append(value)
        return report


def read_key_file(path, group):
    parser = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
    parser.optionxform = str
    with open(path, encoding='utf-8') as f:
        parser.read_file(f)
    return parser, parser[group]


class AdapterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        install_fake_gi()
        cls.tmp = tempfile.mkdtemp(prefix='pictavo_adapters_')
        cls.helper = os.path.join(cls.tmp, 'bin', 'pictavo-shell')
        os.makedirs(os.path.dirname(cls.helper))
        shutil.copy2(HELPER, cls.helper)
        shutil.copy2(FAKE_PROGRAM, os.path.join(cls.tmp, 'bin', 'pictavo'))
        cls.share = os.path.join(cls.tmp, 'share')
        subprocess.run([GENERATOR, cls.share, cls.helper, TEMPLATE], check=True)
        os.environ['PICTAVO_DATA_DIR'] = os.path.join(cls.tmp, 'data')
        for name in ('DISPLAY', 'WAYLAND_DISPLAY'):
            os.environ.pop(name, None)
        cls.nautilus = load_adapter(os.path.join(cls.share, 'nautilus-python/extensions/pictavo_menu.py'),
                                    'pictavo_menu_nautilus')
        cls.thunar = load_adapter(os.path.join(cls.share, 'thunarx-python/extensions/pictavo_menu.py'),
                                  'pictavo_menu_thunar')
        cls.cases = load_cases()
        cls.counter = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def fresh_dir(self):
        AdapterTest.counter += 1
        path = os.path.join(self.tmp, 'work%d' % AdapterTest.counter)
        os.makedirs(path)
        return path

    def make_selection(self, case):
        root = self.fresh_dir()
        paths = []
        for item in case['selection']:
            path = os.path.join(root, item.rstrip('/'))
            if item.endswith('/'):
                os.makedirs(path)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write('x')
            paths.append(path)
        return paths

    def report_pipe(self):
        pipe = ReportPipe(os.path.join(self.fresh_dir(), 'report'))
        os.environ['PICTAVO_TEST_REPORT'] = pipe.path
        return pipe

    # --- the python providers ----------------------------------------------------------------

    def test_nautilus_and_thunar_offer_the_entries_of_the_case_table(self):
        for case in self.cases:
            files = [FakeFileInfo(p) for p in self.make_selection(case)]
            for name, items in (
                    ('nautilus', self.nautilus.PictavoMenuProvider().get_file_items(files)),
                    ('nautilus with window', self.nautilus.PictavoMenuProvider().get_file_items(None, files)),
                    ('thunar', self.thunar.PictavoMenuProvider().get_file_menu_items(None, files))):
                with self.subTest(case=case['name'], provider=name):
                    self.assertEqual([i.props['label'] for i in items], case['titles'])
                    self.assertEqual([i.props['name'] for i in items],
                                     ['Pictavo::%d' % t for t in case['types']])
                    self.assertTrue(all(i.props['icon'] == 'pictavo' for i in items))
        tips = [i.props for i in self.thunar.PictavoMenuProvider().get_file_menu_items(
            None, [FakeFileInfo(self.make_selection(self.cases[0])[0])])]
        self.assertTrue(all(p.get('tooltip') == 'Korvane' for p in tips))

    def test_titles_follow_the_locale(self):
        pdf = self.make_selection({'selection': ['r.pdf']})[0]
        provider = self.nautilus.PictavoMenuProvider()
        try:
            os.environ['PICTAVO_LANG'] = 'en_US'
            english = [i.props['label'] for i in provider.get_file_items([FakeFileInfo(pdf)])]
        finally:
            os.environ['PICTAVO_LANG'] = 'zh_CN'
        self.assertEqual(english, ['Compress PDF', 'PDF to Image'])
        done = subprocess.run([self.helper, '--help'], capture_output=True, text=True,
                              env=dict(os.environ, PICTAVO_LANG='en_US'))
        self.assertEqual(done.returncode, 0)
        self.assertIn('TYPE: 1 Compress PDF, 2 Compress Images, 3 PDF to Image, 4 Image to PDF', done.stdout)

    def test_items_without_a_local_path_are_left_out(self):
        pdf = self.make_selection({'selection': ['r.pdf']})[0]
        provider = self.nautilus.PictavoMenuProvider()
        mixed = provider.get_file_items([FakeFileInfo(pdf), FakeFileInfo(pdf + '.png', virtual=True)])
        self.assertEqual([i.props['label'] for i in mixed], ['压缩PDF体积', 'PDF转图片'])
        self.assertEqual(provider.get_file_items([FakeFileInfo('/x.pdf', virtual=True)]), [])
        self.assertEqual(provider.get_file_items([]), [])

    def test_choosing_image_to_pdf_for_three_pngs_hands_them_to_the_program(self):
        paths = self.make_selection({'selection': ['a.png', 'b c.png', '图.png']})
        items = self.nautilus.PictavoMenuProvider().get_file_items([FakeFileInfo(p) for p in paths])
        chosen = [i for i in items if i.props['label'] == '图片转PDF']
        self.assertEqual(len(chosen), 1)
        pipe = self.report_pipe()
        chosen[0].activate()
        report = pipe.read()
        self.assertEqual(report['args'][:1], ['image2pdf'])
        self.assertEqual(len(report['args']), 2)
        self.assertEqual(report['lines'], 3)
        self.assertEqual(report['loaded'], paths)

    # --- the static menus ---------------------------------------------------------------------

    def static_files(self, folder, suffix):
        root = os.path.join(self.share, folder)
        return sorted(os.path.join(root, f) for f in os.listdir(root) if f.endswith(suffix))

    def test_desktop_entry_passes_validation(self):
        path = os.path.join(self.share, 'applications/pictavo.desktop')
        done = subprocess.run(['desktop-file-validate', path], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ''))
        _, entry = read_key_file(path, 'Desktop Entry')
        self.assertEqual(shlex.split(entry['Exec']), [self.helper, 'open', '%F'])
        # The name the windows carry, and the descriptions in both languages.
        self.assertEqual(entry['Name'], 'Korvane')
        for key in ('GenericName', 'Comment', 'Keywords'):
            self.assertTrue(entry[key].isascii() and entry[key], key)
            self.assertRegex(entry[key + '[zh]'], '[\u4e00-\u9fff]', key)
        types_ = entry['MimeType'].rstrip(';').split(';')
        self.assertIn('application/pdf', types_)
        self.assertIn('image/png', types_)

    def test_service_menus_and_actions_pass_validation_but_for_the_keys_of_their_format(self):
        # KDE service menus and file-manager actions are desktop files of types the
        # specification does not know; everything else in them must still be valid.
        allowed = {
            'kio/servicemenus': ['key "MimeType" is present in group "Desktop Entry", but the type is "Service"',
                                 'key "Actions" is present in group "Desktop Entry", but the type is "Service"',
                                 'file contains key "ExcludeServiceTypes" in group "Desktop Entry"'],
            'file-manager/actions': ['value "Action" for key "Type" in group "Desktop Entry" is not a registered',
                                     'file contains key "Tooltip" in group "Desktop Entry"',
                                     'file contains key "Profiles" in group "Desktop Entry"'],
        }
        for folder, known in allowed.items():
            for path in self.static_files(folder, '.desktop'):
                done = subprocess.run(['desktop-file-validate', path], capture_output=True, text=True)
                for line in (done.stdout + done.stderr).splitlines():
                    with self.subTest(file=path):
                        self.assertTrue(any(k in line for k in known), line)

    def nemo_actions(self):
        actions = {}
        for path in self.static_files('nemo/actions', '.nemo_action'):
            _, group = read_key_file(path, 'Nemo Action')
            argv = shlex.split(group['Exec'])
            self.assertEqual(argv[:5], [self.helper, 'launch', '--form', 'classic', '--uris'])
            self.assertEqual(argv[6:], ['--', '%U'])
            self.assertEqual((group['Selection'], group['Quote']), ('notnone', 'double'))
            self.assertTrue(group['Name'].isascii())
            self.assertRegex(group['Name[zh]'], '[\u4e00-\u9fff]')
            actions[int(argv[5])] = group
        self.assertEqual(sorted(actions), [1, 2, 3, 4])
        return actions

    def caja_actions(self):
        actions = {}
        for path in self.static_files('file-manager/actions', '.desktop'):
            parser, entry = read_key_file(path, 'Desktop Entry')
            profile = parser['X-Action-Profile main']
            argv = shlex.split(profile['Exec'])
            self.assertEqual(argv[:5], [self.helper, 'launch', '--form', 'classic', '--uris'])
            self.assertEqual(argv[6:], ['--', '%U'])
            self.assertEqual(entry['Name[zh]'], {1: '压缩PDF体积', 2: '压缩图片体积', 3: 'PDF转图片', 4: '图片转PDF'}[int(argv[5])])
            self.assertEqual(entry['Name'], {1: 'Compress PDF', 2: 'Compress Images', 3: 'PDF to Image', 4: 'Image to PDF'}[int(argv[5])])
            self.assertEqual(profile['Name[zh]'], entry['Name[zh]'])
            actions[int(argv[5])] = profile
        self.assertEqual(sorted(actions), [1, 2, 3, 4])
        return actions

    def test_nemo_and_caja_filters_follow_the_case_table(self):
        nemo, caja = self.nemo_actions(), self.caja_actions()
        for case in self.cases:
            paths = self.make_selection(case)
            names = [os.path.basename(p).lower() for p in paths]
            # Nemo: every selected name ends in one of the extensions, folders included.
            nemo_shown = [t for t, g in sorted(nemo.items())
                          if all(any(n.endswith(e) for e in g['Extensions'].rstrip(';').split(';')) for n in names)]
            # Caja: every selected item is a regular file whose lower-cased name matches.
            caja_shown = [t for t, g in sorted(caja.items())
                          if all(os.path.isfile(p) and any(fnmatch.fnmatchcase(n, b) for b in g['Basenames'].rstrip(';').split(';'))
                                 for p, n in zip(paths, names))]
            with self.subTest(case=case['name']):
                self.assertEqual(caja_shown, sorted(case['types']))
                if any(s.endswith('/') for s in case['selection']):
                    # A folder named like a file is matched by Nemo; the helper refuses it.
                    self.assertTrue(set(case['types']) <= set(nemo_shown))
                else:
                    self.assertEqual(nemo_shown, sorted(case['types']))

    def test_nemo_exec_line_starts_the_program_with_quoted_uris(self):
        paths = self.make_selection({'selection': ['a.png', "it's b.png", '图 c.png']})
        exec_line = self.nemo_actions()[4]['Exec']
        uris = ' '.join('"%s"' % ('file://' + urllib.parse.quote(p, safe="/!$&'()*+,;=:@")) for p in paths)
        pipe = self.report_pipe()
        subprocess.run(shlex.split(exec_line.replace('%U', uris)), check=True)
        report = pipe.read()
        self.assertEqual(report['args'][:1], ['image2pdf'])
        self.assertEqual(report['loaded'], paths)

    def dolphin_menus(self):
        menus = {}
        for path in self.static_files('kio/servicemenus', '.desktop'):
            self.assertTrue(os.access(path, os.X_OK), path)
            parser, entry = read_key_file(path, 'Desktop Entry')
            self.assertEqual(entry['X-KDE-Submenu'], 'Korvane')
            for action in entry['Actions'].rstrip(';').split(';'):
                group = parser['Desktop Action ' + action]
                self.assertTrue(group['Name'].isascii())
                self.assertRegex(group['Name[zh]'], '[\u4e00-\u9fff]')
                argv = shlex.split(group['Exec'])
                self.assertEqual(argv[:4], [self.helper, 'launch', '--form', 'submenu'])
                self.assertEqual(argv[5:], ['--', '%F'])
                menus[int(argv[4])] = entry
        self.assertEqual(sorted(menus), [1, 2, 3, 4])
        return menus

    @unittest.skipUnless(os.path.exists(os.path.join(MIME_DIR, 'globs2')), 'no shared MIME database')
    def test_dolphin_types_cover_the_rules_and_exclude_unlisted_subtypes(self):
        globs = {}
        with open(os.path.join(MIME_DIR, 'globs2')) as f:
            for line in f:
                if line.startswith('#'):
                    continue
                weight, mime, pattern = line.strip().split(':')[:3]
                if pattern.startswith('*.') and int(weight) >= globs.get(pattern[2:].lower(), (0, ''))[0]:
                    globs[pattern[2:].lower()] = (int(weight), mime)
        children = {}
        with open(os.path.join(MIME_DIR, 'subclasses')) as f:
            for line in f:
                child, parent = line.split()
                children.setdefault(parent, []).append(child)

        def descendants(mime):
            out = set()
            for child in children.get(mime, []):
                out |= {child} | descendants(child)
            return out

        caja = self.caja_actions()
        for command_type, entry in self.dolphin_menus().items():
            extensions = [b[2:] for b in caja[command_type]['Basenames'].rstrip(';').split(';')]
            include = entry['MimeType'].rstrip(';').split(';')
            exclude = [t for t in entry.get('ExcludeServiceTypes', '').split(',') if t]
            with self.subTest(command_type=command_type):
                known = {globs[e][1] for e in extensions if e in globs}
                self.assertEqual(set(include), known)
                for mime in include:
                    self.assertTrue(descendants(mime) - set(include) <= set(exclude), mime)


if __name__ == '__main__':
    unittest.main(verbosity=2)
