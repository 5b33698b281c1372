// Home in the states worth a look: idle, copying, asking about a conflict, finished. Used by the
// screenshot run; each scene leaves the page in its state.
import type { Page } from 'playwright-core';
import { engine, homeHost } from './home-host';
import type { MockHost } from './mock-host';
import { OPEN_DIALOG } from './mock-host';

const DAY = 86_400;

/** A history of a few copies, the newest an hour before `nowSecs`. */
export function sampleHistory(nowSecs: number) {
  const entry = (ago: number, destination: string, totalFiles: number, extra = {}) => ({
    id: (nowSecs - ago) * 1000,
    timestamp: nowSecs - ago,
    sources: ['/home/ana/Photos'],
    destination,
    totalFiles,
    filesCopied: totalFiles,
    filesSkipped: 0,
    filesErrored: 0,
    totalBytes: totalFiles * 3_000_000,
    elapsedSecs: 12,
    avgSpeedMbps: 80,
    privacyGuardEnabled: false,
    outcome: 'copied',
    errorMessage: null,
    ...extra,
  });
  return [
    entry(DAY * 3, '/home/ana/Documents/Taxes', 3),
    entry(DAY + 600, '/mnt/nas/Shared', 12, { outcome: 'error', filesCopied: 4, filesErrored: 1 }),
    entry(5400, '/home/ana/Archive', 40, { filesCopied: 37, filesSkipped: 3 }),
    entry(3600, '/media/ana/BACKUP/Photos', 214),
  ];
}

export async function openHome(host: MockHost, page?: Page): Promise<Page> {
  const opened = page ?? (await host.open('main'));
  await opened.getByRole('heading', { name: 'Drives' }).waitFor();
  return opened;
}

const PHOTOS = Array.from({ length: 24 }, (_, i) => ({
  name: `Photos/IMG_${String(400 + i).padStart(4, '0')}.jpg`,
  size: 48_000_000,
}));

/** Stages a folder and a file by the dialog. */
export async function staged(host: MockHost, page: Page) {
  host.answers[OPEN_DIALOG] = ['/home/ana/Photos', '/home/ana/report.pdf'];
  await page.getByRole('button', { name: 'Add files' }).click();
  await page.getByRole('region', { name: 'Files to copy' }).waitFor();
}

/** Copies what is staged to the pinned dock, the engine well under way. */
export async function copying(host: MockHost, page: Page) {
  const send = engine(host);
  await page.getByRole('button', { name: /^Copy 2 files to Photos/ }).click();
  await send.started('7', PHOTOS);
  const total = PHOTOS.length * 48_000_000;
  for (let i = 0; i <= 40; i++) {
    const done = Math.round(total * 0.012 * i);
    await send.progress({
      currentFile: PHOTOS[Math.floor(done / 48_000_000)]!.name,
      fileIndex: Math.floor(done / 48_000_000),
      totalFiles: PHOTOS.length,
      bytesCopied: done,
      bytesAccounted: done,
      totalBytes: total,
      speedMbps: 70 + 25 * Math.sin(i / 4) + (i % 3) * 4,
      avgSpeedMbps: 82.4,
      activeElapsedSecs: i * 1.5,
      percent: (done / total) * 100,
    });
  }
  await send.outcomes(
    '7',
    PHOTOS.slice(0, 11).map((file, index) => ({
      fileIndex: index,
      name: file.name,
      status: 'copied',
    })),
  );
  await page.waitForTimeout(400);
}

export async function conflict(host: MockHost, page: Page) {
  await engine(host).conflict({
    transferId: '7',
    conflictToken: '12',
    fileName: 'IMG_0411.jpg',
    fileIndex: 11,
    srcSize: 48_000_000,
    srcModifiedEpoch: 1_717_000_000,
    dstSize: 41_000_000,
    dstModifiedEpoch: 1_716_000_000,
  });
  await page.getByRole('button', { name: 'Keep both', exact: true }).waitFor();
}

export async function finished(host: MockHost, page: Page) {
  await page.getByRole('button', { name: 'Skip this file' }).click();
  const send = engine(host);
  await send.outcomes(
    '7',
    PHOTOS.slice(11).map((file, i) => ({
      fileIndex: 11 + i,
      name: file.name,
      status: i === 0 ? 'skipped' : 'copied',
    })),
  );
  await send.complete({
    totalFiles: PHOTOS.length,
    totalBytes: PHOTOS.length * 48_000_000,
    elapsedSecs: 14.2,
    avgSpeedMbps: 77.3,
  });
  await page.getByRole('button', { name: 'Open folder' }).waitFor();
}

export function homeSceneHost(nowSecs: number) {
  return homeHost({ history: sampleHistory(nowSecs) });
}
