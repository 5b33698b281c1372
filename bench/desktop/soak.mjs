// Memory over a long day: drives the real program through WebKitWebDriver for COPIES
// copies from Home (files dropped onto a destination dock, as a user drags them from
// the file manager) and prints each process's proportional set size while idle after
// the first copy and after every tenth. Run through bench/desktop/run-soak-bench,
// which gives it a display and a session bus.
//   node bench/desktop/soak.mjs [COPIES]

import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startFenk } from '../../tests/e2e/support/fenk.js';

const copies = Number(process.argv[2] ?? 50);
// Long enough for the pages' timers and the collector to settle after a copy.
const idleMs = Number(process.env.FENK_SOAK_IDLE_MS ?? 12_000);

// A small mixed selection: a few files of different sizes and a folder with files.
const SOURCES = {
  'notes.txt': 'first line\nsecond line\n',
  'report.pdf': Buffer.alloc(300_000, 0x25),
  'Album/cover.png': Buffer.alloc(2_000_000, 0xa5),
  ...Object.fromEntries(
    Array.from({ length: 40 }, (_, i) => [
      `Album/2026/photo ${i}.jpg`,
      Buffer.alloc(20_000 + i * 997, i),
    ]),
  ),
};

function descendants(pid) {
  const children = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid)
        children.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

function pssKiB(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      .split('\n')
      .find((l) => l.startsWith('Pss:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

/** PSS in MiB by kind of mapping: the C heap, the script engine's compiled code (its executable
 * anonymous reservation), other anonymous memory (the script engine's heap, large allocations), and
 * files (libraries, fonts). */
function pssKinds(pid) {
  const kinds = { heap: 0, code: 0, anon: 0, file: 0 };
  let kind = 'anon';
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      const mapping = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (mapping) {
        const [, permissions, name] = mapping;
        const anonymous = name === '' || (name.startsWith('[') && name !== '[heap]');
        if (name === '[heap]') kind = 'heap';
        else if (!anonymous) kind = 'file';
        else kind = permissions.includes('x') ? 'code' : 'anon';
      } else if (line.startsWith('Pss:')) kinds[kind] += Number(line.split(/\s+/)[1]) / 1024;
    }
  } catch {
    // gone meanwhile
  }
  return kinds;
}

function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return String(pid);
  }
}

/** PSS in MiB of the program and each process below it, by name, and their sum. */
function memory(programPid) {
  const byName = {};
  const kinds = {};
  for (const pid of [programPid, ...descendants(programPid)]) {
    const name = processName(pid);
    byName[name] = (byName[name] ?? 0) + pssKiB(pid) / 1024;
    kinds[name] = pssKinds(pid);
  }
  const total = Object.values(byName).reduce((a, b) => a + b, 0);
  return { total, byName, kinds };
}

const fenk = await startFenk();
const outbox = join(fenk.root, 'home', 'Outbox');
const destination = join(fenk.root, 'home', 'Backup');
for (const [name, bytes] of Object.entries(SOURCES)) {
  mkdirSync(join(outbox, name, '..'), { recursive: true });
  writeFileSync(join(outbox, name), bytes);
}
mkdirSync(destination);
const dropped = [join(outbox, 'notes.txt'), join(outbox, 'report.pdf'), join(outbox, 'Album')];
const program = fenk.programs[0].pid;
const historyFile = join(fenk.dataDir, 'history.jsonl');
const historyLines = () =>
  existsSync(historyFile)
    ? readFileSync(historyFile, 'utf8')
        .split('\n')
        .filter((l) => l !== '').length
    : 0;

const rows = [];
try {
  const dock = `button[data-dock-path="${destination}"]`;
  await fenk.run(
    'main',
    'localStorage.setItem("fenk_route_recents", JSON.stringify([arguments[0]]))',
    destination,
  );
  await (await fenk.in('main')).navigate().refresh();
  await fenk.waitUntil(
    () => fenk.run('main', 'return document.querySelector(arguments[0]) !== null', dock),
    15_000,
    'the dock',
  );
  rows.push({ copies: 0, ...memory(program) });

  for (let copy = 1; copy <= copies; copy++) {
    // A drop onto the dock, as the host delivers one, copies what was dropped there.
    await fenk.run(
      'main',
      `const button = document.querySelector(arguments[0]);
       const box = button.getBoundingClientRect();
       const ratio = window.devicePixelRatio || 1;
       window.__FENK_DELIVER__({ kind: 'dragDrop', drag: { type: 'drop', paths: arguments[1],
         position: { x: (box.x + box.width / 2) * ratio, y: (box.y + box.height / 2) * ratio } } });`,
      dock,
      dropped,
    );
    await fenk.waitUntil(() => historyLines() >= copy, 60_000, `copy ${copy} to be recorded`);
    // The next copy goes to an empty destination again, without a question.
    for (const entry of readdirSync(destination))
      rmSync(join(destination, entry), { recursive: true, force: true });
    if (copy === 1 || copy % 10 === 0 || copy === copies) {
      await sleep(idleMs);
      rows.push({ copies: copy, ...memory(program) });
      const row = rows.at(-1);
      const parts = Object.entries(row.byName).map(([name, mib]) => `${name} ${mib.toFixed(1)}`);
      console.log(
        `after ${String(copy).padStart(3)} copies: idle PSS ${row.total.toFixed(1)} MiB (${parts.join(', ')})`,
      );
      const kinds = Object.entries(row.kinds).map(
        ([name, k]) =>
          `${name}: heap ${k.heap.toFixed(1)}, compiled code ${k.code.toFixed(1)}, ` +
          `anonymous ${k.anon.toFixed(1)}, files ${k.file.toFixed(1)}`,
      );
      console.log(`    ${kinds.join('; ')}`);
    }
  }
} finally {
  // What the program and its web processes wrote: with JSC_logGC=1 in the environment, the
  // script engine's collections and the heap each leaves.
  if (process.env.FENK_SOAK_LOG) writeFileSync(process.env.FENK_SOAK_LOG, fenk.driverErrors());
  await fenk.stop();
}

const first = rows.find((row) => row.copies === 1);
const last = rows.at(-1);
const growth = (last.total / first.total - 1) * 100;
console.log(
  `start ${rows[0].total.toFixed(1)} MiB; after 1 copy ${first.total.toFixed(1)} MiB; after ${last.copies} copies ${last.total.toFixed(1)} MiB: ${growth >= 0 ? '+' : ''}${growth.toFixed(1)} % (aim: within 10 %)`,
);
console.log(JSON.stringify(rows));
