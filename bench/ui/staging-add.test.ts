// Time the main window's staging list takes to stage a batch of 1,000 and of 8,000 paths (a drop or
// a hand-over of a large selection), and to work out what a drop onto a dock then copies, in Node
// against the page's own list with an instant describe_paths. The figure is the time per path;
// the aim is that it does not grow with the size of the batch, since the page does nothing else
// meanwhile. Run through bench/ui/run-staging-bench (a test file only so that vitest runs it there).
import { createStagingList } from '../../ui/src/home/staging/staging-list';
import { filesOfDrop } from '../../ui/src/home/staging/drop-target';

const ROUNDS = 3;

const describePaths = async (paths: string[]) =>
  paths.map((path) => ({
    path,
    exists: true,
    isDir: false,
    size: 1,
    state: 'ok',
  }));

/** Milliseconds per path to stage `count` paths, then to plan a drop of one more onto a dock. */
async function perPath(count: number, round: number): Promise<number> {
  const paths = Array.from({ length: count }, (_, i) => `/home/ana/shoot-${round}/IMG_${i}.jpg`);
  const list = createStagingList({
    describePaths,
    openDialog: async () => null,
  });
  const started = performance.now();
  await list.add(paths);
  const dropped = await list.add(['/home/ana/extra.jpg']);
  const { valid } = list.getSnapshot().summary;
  const files = filesOfDrop(paths, dropped, valid);
  const elapsed = performance.now() - started;
  if (files.length !== count + 1) throw new Error(`planned ${files.length} files`);
  return elapsed / count;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;

it('measures the time per staged path against the size of the batch', async () => {
  const times: number[][] = [[], []];
  // Rounds alternate between the two sizes, so a busy machine weighs on both alike.
  for (let r = 0; r < ROUNDS; r += 1) {
    times[0]!.push(await perPath(1_000, r));
    times[1]!.push(await perPath(8_000, r));
  }
  const [small, large] = times.map(median) as [number, number];
  console.log(
    `time per staged path: ${(small * 1000).toFixed(1)} µs in a batch of 1,000, ` +
      `${(large * 1000).toFixed(1)} µs in one of 8,000 (x${(large / small).toFixed(2)})`,
  );
}, 1_200_000);
