// Time the main window's page spends on one progress event of a link copy, for a plan of 1,000 and of
// 50,000 files, in Debian's Chromium against the built bundle and a mock host. Each step delivers
// one progress report and a batch of per-file outcomes, waits until the page has handled them
// (React's work is flushed before the next task) and forces a layout; the figure is the median step.
// Run through bench/ui/run-progress-bench (a test file only so that vitest runs it there).
import { usePageHarness } from '../../ui/tests/page/support/harness';
import { homeHost } from '../../ui/tests/page/support/home-host';

const harness = usePageHarness();
const STEPS = 60;
const ROUNDS = 3;

async function copyInProgress(planned: number) {
  const home = homeHost();
  const { host } = await harness.newHost(home.answers);
  const page = await host.open('main');
  await page
    .getByRole('button', { name: /^Copy .* to Photos|Photos/ })
    .first()
    .waitFor();
  await host.inject('main', 'quick-route-selected', {
    destination: '/media/ana/BACKUP/Photos',
    files: ['/home/ana/Photos'],
    // A link copy: its card lists every planned file while it runs.
    options: { symlinkMode: true, privacyGuard: false },
  });
  await expect.poll(() => home.copies.length).toBe(1);
  const files = Array.from({ length: planned }, (_, index) => ({
    name: `links/link-${index}`,
    size: 64,
    index,
  }));
  await host.inject('main', 'transfer-started', {
    transferId: '7',
    totalFiles: planned,
    totalBytes: planned * 64,
    skippedSystemFiles: 0,
    completionMode: 'no_flush',
    files,
  });
  await page.getByRole('list', { name: 'Files' }).waitFor();
  return { page, planned };
}

/** The time of each step of one round, in milliseconds. */
function round(copy: Awaited<ReturnType<typeof copyInProgress>>, round: number): Promise<number[]> {
  const { page, planned } = copy;
  return page.evaluate(
    async ({ planned, steps, round }) => {
      const deliver = (window as any).__fenkMockDeliver as (e: string, p: unknown) => void;
      const nextTask = () =>
        new Promise<void>((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve();
          channel.port2.postMessage(null);
        });
      const perStep = Math.floor(planned / (steps * 3));
      const times: number[] = [];
      for (let step = 0; step < steps; step += 1) {
        const started = performance.now();
        const done = (round * steps + step) * perStep;
        deliver('transfer-file-outcomes', {
          transferId: '7',
          outcomes: Array.from({ length: perStep }, (_, i) => ({
            fileIndex: done + i,
            name: `links/link-${done + i}`,
            status: 'copied',
            write: 'link',
          })),
        });
        deliver('transfer-progress', {
          currentFile: `links/link-${done}`,
          fileIndex: done,
          totalFiles: planned,
          bytesCopied: done * 64,
          bytesAccounted: done * 64,
          totalBytes: planned * 64,
          speedMbps: 12.5,
          avgSpeedMbps: 11,
          activeElapsedSecs: 1 + step,
          percent: (done / planned) * 100,
        });
        await nextTask();
        void document.body.offsetHeight;
        times.push(performance.now() - started);
      }
      return times;
    },
    { planned, steps: STEPS, round },
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;

it('measures the time per progress event against the size of the plan', async () => {
  const copies = [await copyInProgress(1_000), await copyInProgress(50_000)];
  const times: number[][] = [[], []];
  // Rounds alternate between the two plans, so a busy machine weighs on both alike.
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const [i, copy] of copies.entries()) times[i]!.push(...(await round(copy, r)));
  }
  const [small, large] = times.map(median) as [number, number];
  console.log(
    `time per progress event: ${small.toFixed(2)} ms at 1,000 planned files, ` +
      `${large.toFixed(2)} ms at 50,000 (x${(large / small).toFixed(2)})`,
  );
}, 300_000);
