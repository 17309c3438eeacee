// The Windows installer under Wine, as a user and an administrator use it: silent install into
// the user's own programs folder, the Start-menu shortcut and the installed-apps entry, the
// installed program started from its shortcut against the stand-in engine, the WebView2
// runtime check, an upgrade over an older version, and the uninstall. Each test has a Wine
// prefix of its own, and Wine's own menu files go to a private home.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { GiveUp, Proc, check, run, waitFor } from '../../e2e/lib/process.mjs';
import { TITLE, program, scratch, windowsPath, x11 } from '../lib/wine.mjs';

const env = process.env;
const NAME = env.HALVORINE_DISPLAY_NAME;
const VERSION = env.HALVORINE_VERSION;
const APP_ID = env.HALVORINE_APP_ID;
const UNINSTALL_ROOT = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const UNINSTALL_KEY = `${UNINSTALL_ROOT}\\${APP_ID}`;
const RUNTIME_CLIENT = 'Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const DOWNLOAD_PAGE = 'https://developer.microsoft.com/microsoft-edge/webview2/';
const EXIT_RUNTIME_MISSING = 3;
const EXIT_PROGRAM_RUNNING = 4;

const installers = {
  product: env.HALVORINE_INSTALLER,
  older: env.HALVORINE_OLDER_INSTALLER,
  // With what a distributor adds: the stand-in engine as the loader, a fake bootstrapper.
  distributed: env.HALVORINE_DISTRIBUTED_INSTALLER,
};
const helper = (name) => join(env.HALVORINE_INSTALLER_BIN, `${name}.exe`);
const makePrefix = fileURLToPath(new URL('../../wine/make-prefix', import.meta.url));

// A Wine prefix of the test's own, with the user's folders as Windows names them and a private
// home and XDG folders for what Wine writes outside the prefix.
class Prefix {
  static async make(name) {
    const folder = scratch(`installer-${name}`);
    const prefix = join(folder, 'prefix');
    // The prefix is a copy of the machine's template, found through the real home.
    await check(makePrefix, [prefix], { timeoutMs: 120000 });
    const home = join(folder, 'home');
    mkdirSync(home);
    return new Prefix(folder, prefix, home);
  }

  constructor(folder, prefix, home) {
    this.folder = folder;
    this.imports = 0;
    this.root = prefix;
    this.env = {
      ...env,
      WINEPREFIX: prefix,
      WINEDEBUG: '-all',
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
    };
    const user = userInfo().username;
    this.user = join(prefix, 'drive_c', 'users', user);
    this.localAppData = `C:\\users\\${user}\\AppData\\Local`;
    this.programs = `${this.localAppData}\\Programs\\${NAME}`;
    this.shortcut = `C:\\users\\${user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\${NAME}.lnk`;
  }

  // A Windows path of drive C: in the Unix file system.
  unix(path) {
    assert.match(path, /^C:\\/i);
    return join(this.root, 'drive_c', ...path.slice(3).split('\\'));
  }

  // Runs a Windows program to its end. Standard input is closed: with a pipe there, every Wine
  // program here took seconds longer, its server never staying up between programs.
  async run(exe, args = [], { extraEnv = {}, timeoutMs = 120000 } = {}) {
    const proc = this.start(exe, args, extraEnv);
    const exit = await proc.waitExit(timeoutMs);
    if (!exit) {
      await proc.stop();
      throw new Error(`${proc.describe()}\nno end within ${timeoutMs} ms`);
    }
    return { code: exit.code, stdout: proc.stdout, stderr: proc.stderr };
  }

  start(exe, args = [], extraEnv = {}) {
    return new Proc(exe.split(/[\\/]/).pop(), 'wine', [exe, ...args], { env: { ...this.env, ...extraEnv } });
  }

  async reg(...args) {
    const result = await this.run('reg', args);
    return result.code === 0 ? result.stdout : null;
  }

  // Writes registry keys in one go, as a .reg file says them: `[-key]` removes a key.
  async import(...lines) {
    const file = join(this.folder, `import-${++this.imports}.reg`);
    const text = ['Windows Registry Editor Version 5.00', '', ...lines, ''].join('\r\n');
    writeFileSync(file, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]));
    assert.notEqual(await this.reg('import', windowsPath(file)), null, text);
  }

  // A key's values as { name: value }, or null when there is no such key.
  async values(key, view = []) {
    const text = await this.reg('query', key, ...view);
    if (text === null) return null;
    const values = {};
    for (const line of text.split(/\r?\n/)) {
      const found = /^ {4}(.*?) {4}(REG_\w+) {4}(.*)$/.exec(line);
      if (found) values[found[1]] = found[2] === 'REG_DWORD' ? Number(found[3]) : found[3];
    }
    return values;
  }

  // The WebView2 runtime as Edge Update has it registered (or not): the pv value machine-wide
  // in the 32-bit view (where the runtime registers), machine-wide in the 64-bit view, and for
  // this user. Anything registered before (the prefix may come with a runtime) goes first.
  async runtime({ machine, machine64, user } = {}, ...more) {
    const keys = [[`HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\${RUNTIME_CLIENT}`, machine],
      [`HKEY_LOCAL_MACHINE\\Software\\${RUNTIME_CLIENT}`, machine64],
      [`HKEY_CURRENT_USER\\Software\\${RUNTIME_CLIENT}`, user]];
    await this.import(...keys.map(([key]) => `[-${key}]`),
      ...keys.filter(([, pv]) => pv !== undefined).flatMap(([key, pv]) => ['', `[${key}]`, `"pv"=${regString(pv)}`]),
      ...more);
  }

  async close() {
    await run('wineserver', ['-k'], { env: this.env, timeoutMs: 20000 });
  }
}

// Runs the body with a fresh prefix, and ends that prefix's Wine server whatever happens.
async function withPrefix(name, body) {
  const prefix = await Prefix.make(name);
  try {
    return await body(prefix);
  } finally {
    await prefix.close();
  }
}

const regString = (text) => JSON.stringify(text); // the same escapes, for these texts

const filesIn = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : null);

// Every file and folder under drive C: but Wine's own, and the temporary folder.
function tree(prefix) {
  const driveC = join(prefix.root, 'drive_c');
  const found = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      const name = relative(driveC, path);
      if (/^(windows|users\/[^/]+\/Temp|users\/[^/]+\/AppData\/Local\/Temp)$/.test(name)) continue;
      found.push(name);
      if (entry.isDirectory() && !entry.isSymbolicLink()) walk(path);
    }
  };
  walk(driveC);
  return found.sort();
}

async function shortcut(prefix) {
  const result = await prefix.run(helper('shortcut_reader'), [prefix.shortcut]);
  return result.code === 0 ? JSON.parse(result.stdout) : null;
}

// What a silent install leaves for this user, checked against what it must be.
async function assertInstalled(prefix, { folder = prefix.programs, version = VERSION, files } = {}) {
  assert.deepEqual(filesIn(prefix.unix(folder)), files ?? ['halvorine.exe', 'uninstall.exe']);
  assert.ok(readFileSync(join(prefix.unix(folder), 'halvorine.exe')).equals(readFileSync(env.HALVORINE_INSTALLED_PROGRAM)),
    'the installed program is the build\'s own, stripped');

  const exe = `${folder}\\halvorine.exe`;
  const link = await shortcut(prefix);
  assert.ok(link, `a shortcut at ${prefix.shortcut}`);
  assert.deepEqual({ ...link, app_id: undefined, app_id_result: undefined },
    { path: exe, arguments: '', working_directory: folder, icon: exe, icon_index: 0, app_id: undefined, app_id_result: undefined });

  const size = readdirSync(prefix.unix(folder)).reduce((sum, name) => sum + statSync(join(prefix.unix(folder), name)).size, 0);
  const entry = await prefix.values(UNINSTALL_KEY);
  assert.deepEqual(entry, {
    DisplayName: NAME,
    DisplayVersion: version,
    Publisher: env.HALVORINE_COMPANY,
    DisplayIcon: `${exe},0`,
    InstallLocation: folder,
    UninstallString: `"${folder}\\uninstall.exe"`,
    QuietUninstallString: `"${folder}\\uninstall.exe" /S`,
    NoModify: 1,
    NoRepair: 1,
    EstimatedSize: entry?.EstimatedSize,
  });
  // In KiB, as the installed-apps list shows it.
  assert.ok(Math.abs(entry.EstimatedSize - size / 1024) <= 1, `EstimatedSize ${entry.EstimatedSize} KiB for ${size} bytes`);
}

// Runs the uninstaller as the entry's QuietUninstallString says. It hands its work to a copy of
// itself and returns at once, as a script that runs it sees: done once the program's folder and
// shortcut are gone, and then the entry, which it removes last.
async function uninstallSilently(prefix) {
  const { QuietUninstallString: quiet, InstallLocation: folder } = await prefix.values(UNINSTALL_KEY);
  const [, exe, args] = /^"([^"]+)" (.*)$/.exec(quiet);
  assert.equal((await prefix.run(exe, args.split(' '))).code, 0);
  await waitFor('the uninstaller to take the program away',
    () => !existsSync(prefix.unix(`${folder}\\halvorine.exe`)) && !existsSync(prefix.unix(prefix.shortcut)), { timeoutMs: 60000 });
  await waitFor('the uninstaller to remove the entry', async () => (await prefix.values(UNINSTALL_KEY)) === null,
    { timeoutMs: 30000, intervalMs: 200 });
}

async function assertNothingInstalled(prefix) {
  assert.equal(filesIn(prefix.unix(prefix.programs)), null, 'no program folder');
  assert.equal(existsSync(prefix.unix(prefix.shortcut)), false, 'no shortcut');
  assert.equal(await prefix.values(UNINSTALL_KEY), null, 'no installed-apps entry');
}

const INSTALLED_RUNTIME = { user: '120.0.2210.91' };
const DISTRIBUTED_FILES = ['WebView2Loader.dll', 'halvorine.exe', 'uninstall.exe'];

describe('the Windows installer', () => {
  test('a silent install puts the program, its shortcut and its entry in place for this user; a silent uninstall takes all of it away but the web view\'s data', async () => {
    await withPrefix('install', async (prefix) => {
      await prefix.runtime(INSTALLED_RUNTIME);
      const before = tree(prefix);
      // Wine's trace of the shortcut's property store: the installer sets a property on it and
      // commits it (the trace does not show which; the shortcut's own answer is below).
      const result = await prefix.run(installers.product, ['/S'], { extraEnv: { WINEDEBUG: '-all,fixme+shell' } });
      assert.equal(result.code, 0, result.stderr);
      const traced = result.stderr.split('\n').map((line) => /fixme:shell:(propertystore_\w+)/.exec(line)?.[1]).filter(Boolean);
      assert.deepEqual(traced, ['propertystore_SetValue', 'propertystore_Commit']);
      await assertInstalled(prefix);
      // This user's alone: nothing machine-wide.
      const machineWide = `HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${APP_ID}`;
      assert.equal(await prefix.values(machineWide), null);
      assert.equal(await prefix.values(machineWide, ['/reg:32']), null);

      // What the engine keeps for the user while the program runs.
      const data = prefix.unix(`${prefix.localAppData}\\${APP_ID}\\EBWebView`);
      mkdirSync(data, { recursive: true });
      writeFileSync(join(data, 'Local State'), '{}');
      await uninstallSilently(prefix);
      await assertNothingInstalled(prefix);
      const after = tree(prefix);
      assert.deepEqual(after.filter((name) => !name.includes(`/${APP_ID}`)), before, 'every file and folder it made is gone');
      assert.ok(existsSync(join(data, 'Local State')), 'the web view\'s data stays');
    });
  });

  test('the installed program starts from its Start-menu shortcut, on the stand-in engine, with the identifier as its application id', async () => {
    await withPrefix('start', async (prefix) => {
      await prefix.runtime(INSTALLED_RUNTIME);
      assert.equal((await prefix.run(installers.distributed, ['/S'])).code, 0);
      await assertInstalled(prefix, { files: DISTRIBUTED_FILES });

      // The stand-in plays the engine until the test has seen the window, then closes it.
      const go = join(prefix.folder, 'go');
      writeFileSync(join(prefix.folder, 'start.scenario'), `await navigation-completed\nawait-file ${windowsPath(go)}\nclose-parent\n`);
      const record = join(prefix.folder, 'standin.record');
      // As the Start menu opens it: the shell resolves the shortcut and starts its target. (Wine's
      // `start /wait` does not wait for a shortcut's program, so its end is read from the
      // stand-in's record and the display.) Wine's trace of the shell's id call names the id.
      const launcher = prefix.start('start', [prefix.shortcut], {
        WINEDEBUG: '-all,fixme+shcore',
        HALVORINE_STANDIN_SCENARIO: windowsPath(join(prefix.folder, 'start.scenario')),
        HALVORINE_STANDIN_LOG: windowsPath(record),
      });
      const recorded = () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n') : []);
      try {
        assert.equal((await launcher.waitExit(60000))?.code, 0, launcher.describe());
        const ids = await waitFor('the installed program\'s window', async () => {
          if (recorded().includes('unload')) throw new GiveUp(`the program ended\n${recorded().join('\n')}`);
          const found = await x11.windowsTitled(TITLE, { visible: true });
          return found.length === 1 ? found : null;
        }, { timeoutMs: 60000, intervalMs: 100 });
        assert.equal((await x11.describe(ids[0])).wmState, 'Normal');
        writeFileSync(go, '');
        await waitFor('the program to end', () => recorded().includes('unload'), { timeoutMs: 30000 });
        assert.deepEqual(await x11.windowsTitled(TITLE), [], 'its window is gone');
      } finally {
        await launcher.stop();
      }
      const lines = recorded();
      assert.ok(lines.some((line) => line.startsWith('call ICoreWebView2::Navigate')), 'the engine was asked for the first page');
      assert.ok(lines.includes('call ICoreWebView2Controller::Close'), 'the window was closed, the engine let go of it');
      const idCalls = launcher.stderr.split('\n').filter((line) => line.includes('SetCurrentProcessExplicitAppUserModelID'));
      assert.deepEqual(idCalls.map((line) => line.replace(/^[0-9a-f]+:/, '').trim()),
        [`fixme:shcore:SetCurrentProcessExplicitAppUserModelID L"${APP_ID}": stub`]);
      // Wine 8 keeps no application id on a shortcut: it answers E_NOTIMPL where Windows reads
      // one. A shell that keeps it must give back the program's.
      const link = await shortcut(prefix);
      if (link.app_id === null) assert.equal(link.app_id_result, '0x80004001');
      else assert.equal(link.app_id, APP_ID);
    });
  });

  // Each row: the pv values the runtime's Edge Update client has, and whether the installer
  // takes that for an installed runtime. The rows run in one prefix, in this order: those that
  // install nothing first, then those that install (over the install before them).
  const runtimes = [
    { name: 'none anywhere', runtime: {}, installed: false },
    { name: 'machine-wide 0.0.0.0, what an uninstall leaves', runtime: { machine: '0.0.0.0' }, installed: false },
    { name: 'an empty value for this user', runtime: { user: '' }, installed: false },
    { name: 'only in the 64-bit view, where the runtime never registers', runtime: { machine64: '120.0.2210.91' }, installed: false },
    { name: 'machine-wide, in the 32-bit view', runtime: { machine: '120.0.2210.91' }, installed: true },
    { name: 'for this user', runtime: { user: '120.0.2210.91' }, installed: true },
    { name: 'machine-wide 0.0.0.0, and for this user', runtime: { machine: '0.0.0.0', user: '119.0.2151.97' }, installed: true },
  ];
  test('a silent install checks for the WebView2 runtime first; without it nothing is installed and the exit code says why', async () => {
    await withPrefix('runtime', async (prefix) => {
      for (const { name, runtime, installed } of runtimes) {
        await prefix.runtime(runtime);
        const before = tree(prefix);
        await prefix.reg('delete', UNINSTALL_KEY, '/f');
        const result = await prefix.run(installers.product, ['/S']);
        assert.equal(result.code, installed ? 0 : EXIT_RUNTIME_MISSING, name);
        if (installed) {
          assert.equal((await prefix.values(UNINSTALL_KEY))?.DisplayVersion, VERSION, name);
        } else {
          await assertNothingInstalled(prefix);
          assert.deepEqual(tree(prefix), before, `${name}: nothing written`);
        }
      }
    });
  });

  test('without the runtime, the user is told in words and offered the download page', async () => {
    await withPrefix('runtime-dialog', async (prefix) => {
      // The recorder stands in for the browser.
      const recorder = join(prefix.folder, 'url_recorder.exe');
      writeFileSync(recorder, readFileSync(program('url_recorder')));
      await prefix.runtime({}, '', '[HKEY_CLASSES_ROOT\\https]', '"URL Protocol"=""', '',
        '[HKEY_CLASSES_ROOT\\https\\shell\\open\\command]', `@=${regString(`"${windowsPath(recorder)}" "%1"`)}`);

      const setup = prefix.start(installers.product);
      const dialogs = async () => {
        const { code, stdout } = await prefix.run(program('dialog_remote'), ['show']);
        assert.equal(code, 0);
        return stdout.split('\n').filter((line) => line.trim()).map((line) => JSON.parse(line));
      };
      const title = `${NAME} ${VERSION} Setup`;
      try {
        const shown = await waitFor('the installer\'s message', async () => {
          if (!setup.running) throw new GiveUp(`the installer ended\n${setup.describe()}`);
          const found = await dialogs();
          return found.length === 1 ? found[0] : null;
        }, { timeoutMs: 60000, intervalMs: 200 });
        assert.equal(shown.title, title);
        const words = shown.controls.map((control) => control.text).filter(Boolean);
        assert.ok(words.some((text) => text.startsWith('The Microsoft Edge WebView2 Runtime is not installed on this computer.') &&
          text.includes(`${NAME} needs the Microsoft Edge WebView2 Runtime to show its window. Open the page where Microsoft offers it now?`)),
          JSON.stringify(words));
        assert.ok(words.includes('&Yes') && words.includes('&No'), JSON.stringify(words));
        assert.equal((await prefix.run(program('dialog_remote'), ['answer', 'yes'])).code, 0);

        const received = () => readdirSync(prefix.folder).filter((name) => /^received-\d+\.utf16$/.test(name))
          .map((name) => readFileSync(join(prefix.folder, name)).toString('utf16le'));
        const got = await waitFor('the download page to reach the browser', () => (received().length ? received() : null), { timeoutMs: 30000 });
        assert.deepEqual(got.map((line) => /"([^"]*)"$/.exec(line)?.[1]), [DOWNLOAD_PAGE]);

        // Then the wizard, which the user leaves.
        await waitFor('the wizard', async () => {
          const found = await dialogs();
          return found.length === 1 && found[0].title.trim() === title &&
            found[0].controls.some((control) => control.text === 'Cancel');
        }, { timeoutMs: 30000, intervalMs: 200 });
        assert.equal((await prefix.run(program('dialog_remote'), ['answer', 'cancel'])).code, 0);
        assert.equal((await setup.waitExit(30000))?.code, 1, setup.describe());
      } finally {
        await setup.stop();
      }
      await assertNothingInstalled(prefix);
    });
  });

  // Each row: the runtime before, what the bundled bootstrapper does, what the install ends with.
  // One prefix, in this order: the failure installs nothing for the rows after it.
  const bootstraps = [
    { name: 'missing, and the bootstrapper fails', runtime: {}, failure: '1603', runs: true, code: EXIT_RUNTIME_MISSING },
    { name: 'missing, and the bootstrapper installs it', runtime: {}, runs: true, code: 0 },
    { name: 'already there', runtime: { machine: '120.0.2210.91' }, runs: false, code: 0 },
  ];
  test('a bootstrapper the distributor bundled is run, silently, only when the runtime is missing', async () => {
    await withPrefix('bootstrapper', async (prefix) => {
      for (const { name, runtime, failure, runs, code } of bootstraps) {
        await prefix.runtime(runtime);
        const record = join(prefix.folder, `bootstrapper-${bootstraps.findIndex((row) => row.name === name)}.record`);
        const result = await prefix.run(installers.distributed, ['/S'], {
          extraEnv: {
            HALVORINE_FAKE_BOOTSTRAPPER_RECORD: windowsPath(record),
            ...(failure ? { HALVORINE_FAKE_BOOTSTRAPPER_EXIT: failure } : {}),
          },
        });
        assert.equal(result.code, code, name);
        const started = existsSync(record) ? readFileSync(record).toString('utf16le').split('\n').filter(Boolean) : [];
        assert.equal(started.length, runs ? 1 : 0, `${name}: ${JSON.stringify(started)}`);
        if (runs) assert.match(started[0], /^"[A-Z]:\\[^"]*\\MicrosoftEdgeWebview2Setup\.exe" \/silent \/install$/, name);
        if (code === 0) await assertInstalled(prefix, { files: DISTRIBUTED_FILES });
        else await assertNothingInstalled(prefix);
      }
    });
  });

  test('installed into a folder of the user\'s choosing (/D=), the uninstall takes only its own files from it', async () => {
    await withPrefix('folder', async (prefix) => {
      await prefix.runtime(INSTALLED_RUNTIME);
      const folder = 'C:\\Tools\\Halvorine';
      mkdirSync(prefix.unix(folder), { recursive: true });
      writeFileSync(join(prefix.unix(folder), 'notes.txt'), 'the user\'s own');
      assert.equal((await prefix.run(installers.product, ['/S', `/D=${folder}`])).code, 0);
      await assertInstalled(prefix, { folder, files: ['halvorine.exe', 'notes.txt', 'uninstall.exe'] });
      assert.equal(filesIn(prefix.unix(prefix.programs)), null, 'nothing in the default folder');

      await uninstallSilently(prefix);
      assert.deepEqual(filesIn(prefix.unix(folder)), ['notes.txt']);
      assert.equal(existsSync(prefix.unix(prefix.shortcut)), false);
      assert.equal(await prefix.values(UNINSTALL_KEY), null);
    });
  });

  test('an upgrade over an older version replaces it in place: its folder, one entry with the new version, none of its old files', async () => {
    await withPrefix('upgrade', async (prefix) => {
      await prefix.runtime(INSTALLED_RUNTIME);
      const folder = 'C:\\Apps\\Halvorine';
      assert.equal((await prefix.run(installers.older, ['/S', `/D=${folder}`])).code, 0);
      assert.equal((await prefix.values(UNINSTALL_KEY)).DisplayVersion, env.HALVORINE_OLDER_VERSION);
      assert.deepEqual(filesIn(prefix.unix(folder)), DISTRIBUTED_FILES);

      assert.equal((await prefix.run(installers.product, ['/S'])).code, 0);
      // The older version's loader, which this one does not ship, is gone with it.
      await assertInstalled(prefix, { folder });
      assert.equal(filesIn(prefix.unix(prefix.programs)), null, 'nothing in the default folder');
      const entries = (await prefix.reg('query', UNINSTALL_ROOT)).split(/\r?\n/).filter((line) => line.startsWith('HKEY_'));
      assert.deepEqual(entries.filter((line) => line.endsWith(`\\${APP_ID}`)), [UNINSTALL_KEY.replace(/^HKCU/, 'HKEY_CURRENT_USER')]);
      assert.deepEqual(readdirSync(join(prefix.unix(prefix.shortcut), '..')).filter((name) => name.endsWith('.lnk')), [`${NAME}.lnk`]);
    });
  });

  test('an upgrade while the installed program runs changes nothing and says so, and goes ahead once it has ended', async () => {
    await withPrefix('running', async (prefix) => {
      await prefix.runtime(INSTALLED_RUNTIME);
      assert.equal((await prefix.run(installers.distributed, ['/S'])).code, 0);
      const go = join(prefix.folder, 'go');
      writeFileSync(join(prefix.folder, 'run.scenario'), `await navigation-completed\nawait-file ${windowsPath(go)}\nclose-parent\n`);
      const app = prefix.start(`${prefix.programs}\\halvorine.exe`, [], {
        HALVORINE_STANDIN_SCENARIO: windowsPath(join(prefix.folder, 'run.scenario')),
        HALVORINE_STANDIN_LOG: windowsPath(join(prefix.folder, 'standin.record')),
      });
      try {
        await waitFor('the installed program\'s window', async () => {
          if (!app.running) throw new GiveUp(`it ended\n${app.describe()}`);
          return (await x11.windowsTitled(TITLE, { visible: true })).length === 1;
        }, { timeoutMs: 60000, intervalMs: 100 });
        assert.equal((await prefix.run(installers.product, ['/S'])).code, EXIT_PROGRAM_RUNNING);
        await assertInstalled(prefix, { files: DISTRIBUTED_FILES });
        writeFileSync(go, '');
        assert.equal((await app.waitExit(30000))?.code, 0, app.describe());
      } finally {
        await app.stop();
      }
      assert.equal((await prefix.run(installers.product, ['/S'])).code, 0);
      await assertInstalled(prefix);
    });
  });

  test('the installer asks for no administrator and says what it is', async () => {
    // What Windows reads before it starts the installer: its manifest and version block.
    const script = `
import json, pefile, sys
pe = pefile.PE(sys.argv[1])
manifest = b''
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if kind.id == 24:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                manifest = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b'StringFileInfo':
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
print(json.dumps({'manifest': manifest.decode('utf-8', 'replace'), 'strings': strings, 'machine': pe.FILE_HEADER.Machine}))
`;
    const facts = JSON.parse(await check('/usr/bin/python3', ['-c', script, installers.product]));
    assert.match(facts.manifest, /<requestedExecutionLevel level="asInvoker"/);
    assert.equal(facts.machine, 0x8664, 'a 64-bit program');
    assert.deepEqual(
      { ProductName: facts.strings.ProductName, ProductVersion: facts.strings.ProductVersion, CompanyName: facts.strings.CompanyName },
      { ProductName: NAME, ProductVersion: VERSION, CompanyName: env.HALVORINE_COMPANY });
    assert.match(installers.product, new RegExp(`/halvorine-${VERSION.replaceAll('.', '\\.')}-setup-x64\\.exe$`));
  });
});
