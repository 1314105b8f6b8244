// A real web server in front of a fresh copy of the built program.
//
// Each started server gets a working folder of its own in the temporary
// directory: program/ (the executable, and beside it every file the program
// makes), htdocs/ (the site's front page), shared/ (the style sheet and icon
// every book shares), uploads/ and run/, next to the server's generated
// configuration and logs. The configuration is the standalone template from
// scripts/serve/ around Vellumo's part from deploy/, with the installed paths
// moved into the folder, so every test here proves the files users install.
//
// Started as root, the server and the program run as www-data (Apache refuses
// to run them as root), and the working folder is handed to that user.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { before, after } from 'node:test';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { get } from './http.mjs';
import {
  checkProgramFilesWhole, parseSettings, parseRecords, parseLog, snapshotProgramFiles, withSetting,
} from './program-files.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const ADDRESS = '127.0.0.1';
// The IPv6 loopback address, for a server that listens on it instead.
export const IPV6_ADDRESS = '::1';
const RUN_USER = 'www-data';
const START_TIMEOUT_MS = 15000;
const STOP_TIMEOUT_MS = 10000;

// What each kind of server needs: its template in scripts/serve/, its file
// in deploy/ and the installed paths there that the working folder replaces
// (besides /var/lib/vellumo and /usr/share/vellumo), the commands that start
// it (the program that answers nginx comes first: fcgiwrap, or the program
// itself as a FastCGI responder), and the lines that make it run as another
// user.
const KINDS = {
  lighttpd: {
    programs: ['lighttpd'],
    template: 'lighttpd',
    deploy: 'lighttpd/vellumo.conf',
    runAs: (user) => `server.username = "${user}"\nserver.groupname = "${user}"`,
    commands: (work) => [['lighttpd', ['-D', '-f', path.join(work, 'server.conf')]]],
  },
  apache: {
    programs: ['apache2'],
    template: 'apache',
    deploy: 'apache/vellumo.conf',
    runAs: (user) => `User ${user}\nGroup ${user}`,
    commands: (work) => [['apache2', ['-D', 'FOREGROUND', '-f', path.join(work, 'server.conf')]]],
  },
  nginx: {
    programs: ['nginx', 'fcgiwrap'],
    template: 'nginx',
    deploy: 'nginx/vellumo.conf',
    moves: (work) => [['/run/fcgiwrap.socket', path.join(work, 'run', 'fcgiwrap.sock')]],
    runAs: (user) => `user ${user} ${user};`,
    commands: (work) => [
      ['fcgiwrap', ['-c', '4', '-s', `unix:${path.join(work, 'run', 'fcgiwrap.sock')}`], { asRunUser: true }],
      ['nginx', ['-e', path.join(work, 'error.log'), '-c', path.join(work, 'server.conf')]],
    ],
  },
  // The program as a FastCGI responder on its own socket, started by its
  // full path in its folder, as systemd's vellumo.service starts it.
  'nginx-fastcgi': {
    programs: ['nginx'],
    template: 'nginx',
    deploy: 'nginx/vellumo-fastcgi.conf',
    moves: (work) => [['/run/vellumo/vellumo.sock', path.join(work, 'run', 'vellumo.sock')]],
    runAs: (user) => `user ${user} ${user};`,
    commands: (work) => [
      [path.join(work, 'program', 'Vellumo'),
        ['--fastcgi', path.join(work, 'run', 'vellumo.sock'), '--workers', '4'],
        { asRunUser: true, cwd: path.join(work, 'program') }],
      ['nginx', ['-e', path.join(work, 'error.log'), '-c', path.join(work, 'server.conf')]],
    ],
  },
};

// The kinds every test runs under unless VELLUMO_E2E_SERVERS says otherwise.
// nginx-fastcgi is nginx with the program as a FastCGI responder: the same
// walks, answered by workers that serve request after request.
export const SERVER_KINDS = ['lighttpd', 'apache', 'nginx', 'nginx-fastcgi'];

// The servers the tests run against: VELLUMO_E2E_SERVERS names them
// (comma-separated), else every one of SERVER_KINDS. A server that is not
// installed fails the run instead of being left out quietly.
export function serverKinds() {
  const wanted = (process.env.VELLUMO_E2E_SERVERS || SERVER_KINDS.join(','))
    .split(',').map((s) => s.trim()).filter(Boolean);
  for (const kind of wanted) {
    if (!KINDS[kind]) throw new Error(`unknown server "${kind}" in VELLUMO_E2E_SERVERS`);
  }
  return wanted;
}

// The default server, which the browser tests use.
export const DEFAULT_KIND = 'lighttpd';

export function executablePath() {
  return process.env.VELLUMO_EXECUTABLE || path.join(repoRoot, 'build', 'Vellumo');
}

function findProgram(name) {
  if (path.isAbsolute(name)) return name;
  const dirs = [...(process.env.PATH || '').split(':'), '/usr/sbin', '/sbin'];
  for (const dir of dirs) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error(`${name} is not installed (run .ci/run, or choose servers with VELLUMO_E2E_SERVERS)`);
}

function runUser() {
  if (process.getuid() !== 0) return null;
  const id = (flag) => Number(execFileSync('id', [flag, RUN_USER], { encoding: 'utf8' }).trim());
  return { name: RUN_USER, uid: id('-u'), gid: id('-g') };
}

// An address as it stands in a URL and in the servers' configurations: an
// IPv6 address in brackets.
export function hostOf(address) {
  return address.includes(':') ? `[${address}]` : address;
}

// The server's own name (Apache's ServerName): the address, except that
// Apache takes no IPv6 address there, and the loopback's name stands in.
function serverNameOf(address) {
  return address.includes(':') ? 'localhost' : address;
}

export async function freePort(address = ADDRESS) {
  const probe = net.createServer();
  probe.listen(0, address);
  await once(probe, 'listening');
  const { port } = probe.address();
  probe.close();
  await once(probe, 'close');
  return port;
}

function fillTemplate(text, values) {
  let filled = text;
  for (const [key, value] of Object.entries(values)) filled = filled.replaceAll(`@${key}@`, value);
  const left = filled.match(/@[A-Z_]+@/);
  if (left) throw new Error(`template placeholder ${left[0]} was not filled`);
  return filled;
}

// Vellumo's part of the configuration with its installed paths moved into
// the working folder. Each path must occur, or the file has changed under the
// tests and they would prove nothing.
export function relocateDeployConfig(kind, work) {
  const { deploy } = KINDS[kind];
  const text = fs.readFileSync(path.join(repoRoot, 'deploy', deploy), 'utf8');
  // The socket's path first: it lies beside nothing else that moves.
  const moves = [
    ...(KINDS[kind].moves ? KINDS[kind].moves(work) : []),
    ['/var/lib/vellumo', path.join(work, 'program')],
    ['/usr/share/vellumo', path.join(work, 'shared')],
  ];
  let moved = text;
  for (const [from, to] of moves) {
    // A FastCGI file talks to a socket and names the program's folder nowhere.
    if (from === '/var/lib/vellumo' && !text.includes(from) && deploy.endsWith('-fastcgi.conf')) continue;
    if (!moved.includes(from)) throw new Error(`deploy/${deploy} no longer names ${from}`);
    moved = moved.replaceAll(from, to);
  }
  return moved;
}

function prepareFolder(kind, work, port, user, address) {
  for (const dir of ['program', 'htdocs', 'shared', 'uploads', 'run']) fs.mkdirSync(path.join(work, dir));
  fs.copyFileSync(executablePath(), path.join(work, 'program', 'Vellumo'));
  fs.chmodSync(path.join(work, 'program', 'Vellumo'), 0o755);
  fs.cpSync(path.join(repoRoot, 'web', 'site'), path.join(work, 'htdocs'), { recursive: true });
  fs.cpSync(path.join(repoRoot, 'web', 'shared'), path.join(work, 'shared'), { recursive: true });
  fs.writeFileSync(path.join(work, 'vellumo.conf'), relocateDeployConfig(kind, work));
  const template = fs.readFileSync(path.join(repoRoot, 'scripts', 'serve', `${KINDS[kind].template}.conf.in`), 'utf8');
  fs.writeFileSync(path.join(work, 'server.conf'), fillTemplate(template, {
    WORK: work,
    PORT: String(port),
    ADDRESS: hostOf(address),
    SERVER_NAME: serverNameOf(address),
    RUN_AS: user ? KINDS[kind].runAs(user.name) : '',
  }));
  if (KINDS[kind].template === 'nginx') {
    fs.copyFileSync('/etc/nginx/fastcgi_params', path.join(work, 'fastcgi_params'));
  }
  // The whole folder goes to the user the server runs as: the program writes
  // beside itself, and fcgiwrap or the program makes its socket in run/.
  if (user) {
    fs.chmodSync(work, 0o755);
    chownTree(work, user);
  }
}

function chownTree(target, user) {
  fs.chownSync(target, user.uid, user.gid);
  if (!fs.statSync(target).isDirectory()) return;
  for (const name of fs.readdirSync(target)) chownTree(path.join(target, name), user);
}

// Every process the harness starts leads a process group of its own, so that
// stopping it also ends the programs it started. A test run that dies
// without stopping its servers still ends them on the way out.
const running = new Set();
process.on('exit', () => {
  for (const pid of running) killGroup(pid, 'SIGKILL');
});

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
    return true;
  } catch {
    return false;
  }
}

function groupAlive(pid) {
  return killGroup(pid, 0);
}

function startProcess(work, [name, args, options = {}], user) {
  const log = fs.openSync(path.join(work, `${path.basename(name)}.out`), 'a');
  const child = spawn(findProgram(name), args, {
    cwd: options.cwd || work,
    detached: true,
    stdio: ['ignore', log, log],
    ...(options.asRunUser && user ? { uid: user.uid, gid: user.gid } : {}),
  });
  fs.closeSync(log);
  running.add(child.pid);
  child.exited = once(child, 'exit');
  return child;
}

async function waitUntilServing(server, children) {
  const deadline = Date.now() + START_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (children.some((child) => child.exitCode !== null || child.signalCode !== null)) break;
    try {
      const response = await get(server.url('/cgi-bin/Vellumo?help'), { timeout: 2000 });
      if (response.status === 200 && response.text.includes('CGI-mode')) return;
    } catch { /* not listening yet */ }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const logs = ['error.log', ...children.map((c) => `${path.basename(c.spawnfile)}.out`)]
    .map((name) => readIfPresent(path.join(server.work, name)))
    .join('\n');
  throw new Error(`${server.kind} did not start serving on port ${server.port}:\n${logs}`);
}

function readIfPresent(file) {
  try {
    return `--- ${path.basename(file)}\n${fs.readFileSync(file, 'utf8')}`;
  } catch {
    return '';
  }
}

async function startOnce(kind, user, address) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `vellumo-e2e-${kind}-`));
  const port = await freePort(address);
  prepareFolder(kind, work, port, user, address);
  const server = makeServer(kind, work, port, user, address);
  server.children = KINDS[kind].commands(work).map((command) => startProcess(work, command, user));
  try {
    await waitUntilServing(server, server.children);
  } catch (error) {
    await server.stop();
    throw error;
  }
  return server;
}

// Starts a server of the given kind on a free loopback port and resolves once
// it answers a request for the program's help page. Another process may take
// the free port between the probe and the server's bind, so a failed start is
// tried again on a new port. `address` is the loopback address it listens
// on: 127.0.0.1, or IPV6_ADDRESS.
export async function startServer(kind = DEFAULT_KIND, { address = ADDRESS } = {}) {
  if (!fs.existsSync(executablePath())) {
    throw new Error(`no program at ${executablePath()}: build it first (scripts/test.sh builds, then runs these tests)`);
  }
  for (const program of KINDS[kind].programs) findProgram(program);
  const user = runUser();
  let lastError;
  for (let attempt = 0; attempt < 3; attempt++) {
    try {
      return await startOnce(kind, user, address);
    } catch (error) {
      lastError = error;
    }
  }
  throw lastError;
}

function makeServer(kind, work, port, user, address) {
  const programDir = path.join(work, 'program');
  const programFile = (name) => path.join(programDir, name);
  const server = {
    kind,
    work,
    port,
    programDir,
    address,
    origin: `http://${hostOf(address)}:${port}`,
    url: (pathAndQuery) => `http://${hostOf(address)}:${port}${pathAndQuery}`,
    programFile,
    // The program's files, read as it left them.
    readProgramFile: (name) => fs.readFileSync(programFile(name)),
    hasProgramFile: (name) => fs.existsSync(programFile(name)),
    listProgramFiles: () => fs.readdirSync(programDir).sort(),
    readSettings: () => parseSettings(fs.readFileSync(programFile('Vellumo.ini'), 'latin1')),
    readRecords: (book = 'Vellumo') => parseRecords(fs.readFileSync(programFile(`${book}.dat`))),
    readLog: (book = 'Vellumo') => parseLog(fs.readFileSync(programFile(`${book}.csv`), 'latin1')),
    checkFilesWhole: () => checkProgramFilesWhole(programDir),
    runningPrograms: () => busyPrograms(programFile('Vellumo')),
    snapshotFiles: () => snapshotProgramFiles(programDir),
    // A file put beside the program belongs to the user the program runs as,
    // so that the program can rewrite it as it would its own.
    writeProgramFile(name, content) {
      fs.writeFileSync(programFile(name), content);
      if (user) fs.chownSync(programFile(name), user.uid, user.gid);
    },
    // Sets one key in the settings file, as the administrator would by hand
    // (the file is made when the program has not made it yet).
    writeSetting(section, key, value) {
      const text = fs.existsSync(programFile('Vellumo.ini')) ? fs.readFileSync(programFile('Vellumo.ini'), 'latin1') : '';
      server.writeProgramFile('Vellumo.ini', Buffer.from(withSetting(text, section, key, value), 'latin1'));
    },
    // Ends the server and every program it started, then removes the working
    // folder (kept when VELLUMO_E2E_KEEP=1, for a look at the logs).
    async stop({ keep = process.env.VELLUMO_E2E_KEEP === '1' } = {}) {
      await Promise.all((server.children || []).map((child) => stopChild(child)));
      if (!keep) fs.rmSync(work, { recursive: true, force: true });
    },
  };
  return server;
}

// The processes running this server's copy of the program, found by their
// executable, so that a test can tell a finished request from a hanging one.
function programProcesses(executable) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === executable) found.push(Number(entry));
    } catch { /* ended meanwhile, or not ours to look at */ }
  }
  return found;
}

// The runs of the program that are answering a request: every process of a
// CGI program, but of a FastCGI pool only the workers that are not waiting
// for their next request (in poll), never the pool's own parent.
function busyPrograms(executable) {
  const processes = programProcesses(executable);
  return processes.filter((pid) => {
    try {
      const parent = Number(fs.readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ')[1]);
      if (!processes.includes(parent) && isPoolParent(pid)) return false;
      return !/poll/.test(fs.readFileSync(`/proc/${pid}/wchan`, 'latin1'));
    } catch { return false; /* ended meanwhile */ }
  });
}

// A pool's parent was started with --fastcgi and waits for its workers.
function isPoolParent(pid) {
  return fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').includes('--fastcgi');
}

async function stopChild(child) {
  if (!running.has(child.pid)) return;
  killGroup(child.pid, 'SIGTERM');
  const timer = setTimeout(() => killGroup(child.pid, 'SIGKILL'), STOP_TIMEOUT_MS);
  await child.exited;
  clearTimeout(timer);
  // Programs the server started may outlive it by a moment; none may stay.
  const deadline = Date.now() + STOP_TIMEOUT_MS;
  while (groupAlive(child.pid) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  running.delete(child.pid);
  if (killGroup(child.pid, 'SIGKILL')) {
    throw new Error(`processes of ${path.basename(child.spawnfile)} outlived it`);
  }
}

// For a node:test file or describe block: a server started before its tests
// and stopped after them. The returned object is filled in once it runs.
// The options are startServer's.
export function useServer(kind = DEFAULT_KIND, options = {}) {
  const server = {};
  before(async () => {
    Object.assign(server, await startServer(kind, options));
  });
  after(async () => {
    if (server.stop) await server.stop();
  });
  return server;
}
