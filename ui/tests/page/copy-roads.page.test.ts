// The roads by which a copy reaches the main window from outside Home — hand-overs from the file
// manager with the routing rules, the quick-route window's choice and "Open in Fenk", the floating
// F's snapshots, controls and retries — and the queue drained after a failed or cancelled copy.
// With both windows open, a batch goes from the hand-over through the picker or the F to the copy.
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { engine, homeHost, photoConflict, type HomeHostOptions } from './support/home-host';
import { OPEN_DIALOG, type OpenOptions } from './support/mock-host';
import { recordPlays, takePlays } from './support/sound-plays';

const harness = usePageHarness();

/** Hand-overs go through a settings read first: a loaded machine may take a while. */
const poll = <T>(read: () => T) => expect.poll(read, { timeout: 10_000 });

const PICTURES = '/home/ana/Pictures';
const IMAGES = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
const PLANNED = [
  { name: 'IMG_0412.jpg', size: 4_800_000 },
  { name: 'IMG_0413.jpg', size: 5_100_000 },
];

async function openMain(options: HomeHostOptions = {}, opening: OpenOptions = {}) {
  const home = homeHost(options);
  Object.assign(home.answers, {
    take_pending_send_to_fenk: null,
    show_quick_route: null,
    show_main_window: null,
    get_pending_route_files: [],
  });
  const { host } = await harness.newHost(home.answers);
  const page = await host.open('main', opening);
  await page.getByText('Pinned').first().waitFor();
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args as Record<string, unknown>);
  const snapshots = () =>
    host
      .callsOf('main', 'emit')
      .filter((call) => call.name === 'launcher-snapshot')
      .map((call) => call.args as { copyKey: number; status: string; destination: string | null });
  const toast = (text: string) => page.getByText(text, { exact: true }).first().waitFor();
  return { home, host, page, send: engine(host), invoked, snapshots, toast };
}

/** Both windows over a stand-in for the native hand-over: batches wait under a generation until
 * claimed, show_quick_route keeps the shown route, shows the quick-route window and refreshes and
 * focuses it, and hide_quick_route hides it, as the program does. */
async function openBothWindows(options: HomeHostOptions = {}, opening: OpenOptions = {}) {
  const main = await openMain(options, opening);
  const { host } = main;
  let waiting: { files: string[]; generation: number } | null = null;
  let generation = 0;
  let shown: { files: string[]; source: string } = { files: [], source: 'context_menu' };
  let visible = false;
  Object.assign(host.answers, {
    take_pending_send_to_fenk: (args: { generation: number | null }) => {
      if (!waiting || (args.generation !== null && args.generation !== waiting.generation))
        return null;
      const batch = { ...waiting, source: 'context_menu' };
      waiting = null;
      return batch;
    },
    show_quick_route: async (args: { files: string[]; source: string }) => {
      shown = { files: [...args.files], source: args.source };
      visible = true;
      await host.inject('quick-route', 'quick-route-refresh', shown);
      await host.setFocus('quick-route', true);
      return null;
    },
    get_pending_route: () => shown,
    get_pending_route_files: () => shown.files,
    hide_quick_route: () => {
      visible = false;
      return null;
    },
    clear_f_region: null,
    apply_f_region: { state: 'applied' },
    place_f_on_pointer_monitor: { state: 'placed', availableHeight: 1040 },
    set_f_theme: null,
    list_saved_workflows: [
      { id: 'w1', name: 'Archive', destination: '/home/ana/Archive', verifiedDelivery: true },
    ],
  });
  const quickRoute = await host.open('quick-route', opening);
  /** A batch of the file manager's menu reaches the program and is announced. */
  const handOver = async (files: string[]) => {
    generation += 1;
    waiting = { files, generation };
    await host.inject('main', 'send-to-fenk', { files, source: 'context_menu', generation });
  };
  const selected = () =>
    host
      .callsOf('quick-route', 'emit')
      .filter((call) => call.name === 'quick-route-selected')
      .map((call) => call.args);
  return { ...main, quickRoute, handOver, selected, visible: () => visible };
}

describe('copies that reach the main window from outside Home', () => {
  it('routes a hotkey batch by the rules, queues a batch handed over while it runs, and starts it when the copy fails', async () => {
    const { home, host, invoked, send, toast } = await openMain({
      settings: {
        speedCapMbps: 0,
        runOnStartup: false,
        routingRules: [{ extension: 'jpg', destination: PICTURES }],
      },
    });
    await host.inject('main', 'send-to-fenk', { files: IMAGES, source: 'hotkey' });
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({ sources: IMAGES, destination: PICTURES });
    await toast(`2 files → "${PICTURES}"`);
    expect(invoked('record_hotkey_diagnostic')).toEqual([
      { stage: 'renderer_event', detail: 'send-to-fenk listener received; path_count=2' },
      { stage: 'renderer_route', detail: 'auto_route=true; QuickRoute not opened' },
    ]);

    await send.started('7', PLANNED);
    host.answers.take_pending_send_to_fenk = (args: { generation: number | null }) =>
      args.generation === 5
        ? { files: ['/home/ana/IMG_0500.jpg'], source: 'context_menu', generation: 5 }
        : null;
    await host.inject('main', 'send-to-fenk', { files: [], source: 'context_menu', generation: 5 });
    await toast(`1 file → "${PICTURES}" after the current copy.`);
    expect(home.copies).toHaveLength(1);
    // A batch from the file manager's menu writes no hotkey diagnostics.
    expect(invoked('record_hotkey_diagnostic')).toHaveLength(2);

    const failure = 'Cannot read /home/ana/IMG_0412.jpg: Permission denied (os error 5)';
    await send.error({ file: 'IMG_0412.jpg', error: failure, fileIndex: 0 });
    home.copies[0]!.finish(failure);
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: ['/home/ana/IMG_0500.jpg'],
      destination: PICTURES,
    });
    await poll(() => home.history.length).toBe(1);
    expect(home.history[0]).toMatchObject({ outcome: 'error', destination: PICTURES });

    // Without a rule for every file the quick route opens.
    await host.inject('main', 'send-to-fenk', {
      files: ['/home/ana/report.pdf'],
      source: 'context_menu',
    });
    await poll(() => invoked('show_quick_route')).toEqual([
      { files: ['/home/ana/report.pdf'], source: 'context_menu' },
    ]);
  });

  it('mirrors the copy to the floating F, obeys its controls for the copy it names, queues its retry, and drains the queue after a cancel', async () => {
    const { home, host, page, invoked, send, snapshots, toast } = await openMain();
    await poll(() => snapshots().at(-1)).toMatchObject({ copyKey: 0, status: 'idle' });

    await host.inject('main', 'quick-route-selected', {
      destination: '/media/ana/BACKUP/Photos',
      files: IMAGES,
      options: { privacyGuard: true, symlinkMode: false, workflowId: 'w1' },
    });
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({ privacyGuard: true, workflowId: 'w1' });
    await toast('Copy requested');
    await send.started('7', PLANNED);
    await poll(() => snapshots().at(-1)).toMatchObject({
      copyKey: 1,
      status: 'running',
      destination: '/media/ana/BACKUP/Photos',
    });

    const sent = snapshots().length;
    await host.inject('main', 'launcher-snapshot-request', null);
    await poll(() => snapshots().length).toBe(sent + 1);

    await host.inject('main', 'launcher-control', { action: 'pause', copyKey: 0 });
    await host.inject('main', 'launcher-control', { action: 'stop', copyKey: 1 });
    await host.inject('main', 'launcher-control', { action: 'pause', copyKey: 1 });
    await poll(() => invoked('pause_transfer').length).toBe(1);
    await poll(() => snapshots().at(-1)?.status).toBe('paused');

    host.answers.prepare_retry_failed = [
      {
        sources: ['/home/ana/notes.txt'],
        destination: '/home/ana/Documents',
        batchId: 'retry-3',
      },
    ];
    await host.inject('main', 'launcher-retry-failed', { transferId: '007' });
    await host.inject('main', 'launcher-retry-failed', {
      transferId: '1700000000000',
      destinationOverride: '  ',
    });
    await toast('Retry queued');
    expect(invoked('prepare_retry_failed')).toEqual([
      { transferId: '1700000000000', destinationOverride: null, acceptChanged: false },
    ]);
    await page.getByRole('region', { name: 'Next up' }).getByText('1 batch waiting').waitFor();

    await host.inject('main', 'launcher-control', { action: 'cancel', copyKey: 1 });
    await poll(() => invoked('cancel_transfer').length).toBe(1);
    await send.cancelled({ filesCompleted: 1, totalFiles: 2, bytesCopied: 4_800_000 });
    home.copies[0]!.finish('Transfer cancelled');
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: ['/home/ana/notes.txt'],
      destination: '/home/ana/Documents',
      retryBatchId: 'retry-3',
    });
    await poll(() => home.history.length).toBe(1);
    expect(home.history[0]).toMatchObject({ outcome: 'cancelled' });
    await poll(() => snapshots().at(-1)).toMatchObject({ copyKey: 2, status: 'running' });
  });

  it("starts the picker's choice with Home's choices, opens the quick route's files in Fenk, and tells of a hotkey press without a selection", async () => {
    // Privacy Guard is on for every copy from the settings: Home's choice starts on.
    const { home, host, page, invoked, send, toast } = await openMain({
      settings: { autoSanitize: true },
    });
    await poll(() => invoked('get_settings').length).toBeGreaterThan(0);
    await host.inject('main', 'quick-route-selected', {
      destination: '/media/ana/BACKUP/Photos',
      files: ['/home/ana/report.pdf'],
    });
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({ symlinkMode: false, privacyGuard: true });
    await toast('1 item → "/media/ana/BACKUP/Photos"');
    await send.started('8', [{ name: 'report.pdf', size: 2_400_000 }]);
    await send.complete({ totalFiles: 1, totalBytes: 2_400_000, elapsedSecs: 1, avgSpeedMbps: 2 });
    home.copies[0]!.finish();
    await toast('1 file copied.');
    // The pinned dock tells of the copy at once, not at its next periodic reload.
    await page
      .locator('[data-dock-path="/media/ana/BACKUP/Photos"]')
      .getByText('Last used today · last transfer: 1 file')
      .waitFor({ timeout: 5000 });

    // Nothing pending: nothing happens.
    await host.inject('main', 'quick-route-open-copy', null);
    await poll(() => invoked('get_pending_route_files').length).toBe(1);
    expect(invoked('show_main_window')).toEqual([]);
    host.answers.get_pending_route_files = ['/home/ana/notes.txt'];
    await host.inject('main', 'quick-route-open-copy', null);
    await page.getByRole('region', { name: 'Files to copy' }).waitFor();
    expect(invoked('show_main_window')).toHaveLength(1);

    await host.inject('main', 'hotkey-no-selection', { reason: 'nothingCopied' });
    await toast('Select a file or folder in the file manager, then press Alt+C again.');
  });

  it('runs the retry whose preparation answers first and queues the one still being prepared', async () => {
    const { home, host, page, invoked, send, toast } = await openMain();
    const preparing: { transferId: string; answer(batches: unknown): void }[] = [];
    host.answers.prepare_retry_failed = (args: { transferId: string }) =>
      new Promise((answer) => preparing.push({ transferId: args.transferId, answer }));
    const batch = (id: string, source: string) => [
      { sources: [source], destination: '/home/ana/Documents', batchId: `retry-${id}` },
    ];

    await host.inject('main', 'launcher-retry-failed', { transferId: '11' });
    await host.inject('main', 'launcher-retry-failed', { transferId: '12' });
    await poll(() => preparing.map((retry) => retry.transferId)).toEqual(['11', '12']);
    preparing[1]!.answer(batch('12', '/home/ana/notes.txt'));
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({ retryBatchId: 'retry-12' });
    await toast('Retrying failed files');

    preparing[0]!.answer(batch('11', '/home/ana/report.pdf'));
    await toast('Retry queued');
    await page.getByRole('region', { name: 'Next up' }).getByText('1 batch waiting').waitFor();
    expect(home.copies).toHaveLength(1);

    await send.started('9', [{ name: 'notes.txt', size: 1536 }]);
    await send.complete({ totalFiles: 1, totalBytes: 1536, elapsedSecs: 1, avgSpeedMbps: 1 });
    home.copies[0]!.finish();
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: ['/home/ana/report.pdf'],
      retryBatchId: 'retry-11',
    });
    expect(invoked('prepare_retry_failed')).toHaveLength(2);
  });

  it('copies exactly the batch the picker shows, once per choice, when batches and choices come fast', async () => {
    const { home, quickRoute, handOver, selected, send, toast } = await openBothWindows();
    const field = quickRoute.getByRole('textbox', { name: 'Destination' });
    const heading = (name: string) => quickRoute.getByRole('heading', { name }).waitFor();

    await handOver(['/home/ana/report.pdf', '/home/ana/notes.txt']);
    await heading('Send 2 items to Fenk');
    // A second batch arrives while the first is shown and replaces it: items of several folders,
    // with names a file manager hands over as they are.
    const second = [
      '/home/ana/IMG_0412.jpg',
      '/srv/share/Report Q3 .pdf',
      '/tmp/ünïcødé\\x',
      '/home/ana/Photos',
    ];
    await handOver(second);
    await heading('Send 4 items to Fenk');
    await field.fill('/home/ana/Documents');
    await field.press('Enter');
    await field.press('Enter');
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({
      sources: second,
      destination: '/home/ana/Documents',
    });
    expect(selected()).toHaveLength(1);

    // While that copy runs, a thousand files of one batch are chosen with a double click.
    await send.started('7', [{ name: 'report.pdf', size: 2_400_000 }]);
    const many = Array.from({ length: 1000 }, (_, i) => `/home/ana/scans/page ${i + 1}.png`);
    await handOver(many);
    await heading('Send 1000 items to Fenk');
    await quickRoute.getByRole('button', { name: 'Copy here: Photos (1)' }).dblclick();
    await toast('1,000 files will start after the current copy.');
    await send.complete({ totalFiles: 1, totalBytes: 2_400_000, elapsedSecs: 1, avgSpeedMbps: 2 });
    home.copies[0]!.finish();
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: many,
      destination: '/media/ana/BACKUP/Photos',
    });
    expect(selected()).toHaveLength(2);
  });

  it('keeps a batch shown while the choice of the one before was on its way in view, and copies both', async () => {
    const { home, host, quickRoute, handOver, selected, send, toast, invoked, visible } =
      await openBothWindows();
    const field = quickRoute.getByRole('textbox', { name: 'Destination' });
    const heading = (name: string) => quickRoute.getByRole('heading', { name }).waitFor();
    const hides = () =>
      host.callsOf('quick-route', 'invoke').filter((call) => call.name === 'hide_quick_route');

    await handOver(['/home/ana/report.pdf', '/home/ana/notes.txt']);
    await heading('Send 2 items to Fenk');
    const release = host.holdNextEmit('quick-route', 'quick-route-selected');
    await field.fill('/home/ana/Documents');
    await field.press('Enter');
    await poll(() => home.copies.length).toBe(1);
    // The main window has the choice and starts its copy; before the picker hears that the send
    // went out, the next batch is handed over and shown.
    await send.started('7', [{ name: 'report.pdf', size: 2_400_000 }]);
    await handOver(IMAGES);
    await poll(() => invoked('show_quick_route')).toHaveLength(2);
    await heading('Send 2 items to Fenk');
    await quickRoute.getByText('IMG_0412.jpg, IMG_0413.jpg').waitFor();
    release();

    // The user chooses for the batch in view: that choice alone hides the window.
    await field.fill('/home/ana/Pictures');
    await field.press('Enter');
    await toast('2 files will start after the current copy.');
    await poll(() => hides().length).toBeGreaterThan(0);
    expect(selected()).toHaveLength(2);
    expect(hides()).toHaveLength(1);
    expect(visible()).toBe(false);
    await send.complete({ totalFiles: 1, totalBytes: 2_400_000, elapsedSecs: 1, avgSpeedMbps: 2 });
    home.copies[0]!.finish();
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({ sources: IMAGES, destination: PICTURES });
  });

  it('copies exactly the batch the floating F shows, with its own switches, once per choice', async () => {
    const { home, host, quickRoute, handOver, selected, send, toast } = await openBothWindows({
      settings: { floatingFEnabled: true },
    });
    const f = quickRoute;
    const switchNamed = (name: string) => f.getByRole('switch', { name: new RegExp(name) });
    const centre = (text: string) => f.getByText(text, { exact: true }).first().waitFor();
    // The arms' own shapes are the floating F's page test's; here a click reaches the arm itself.
    const arm = (name: string) =>
      f.getByRole('button', { name, exact: true }).dispatchEvent('click');

    await handOver(['/home/ana/IMG_0412.jpg', '/srv/share/IMG_0413.JPG']);
    await centre('.jpg');
    await switchNamed('Verify delivery').click();
    await arm('Privacy');
    await switchNamed('Remove GPS location').click();
    await arm('Destinations');
    // A new batch while the first is shown: the verify switch goes off, GPS removal stays.
    const second = ['/home/ana/report.pdf', '/home/ana/notes.txt'];
    await handOver(second);
    await centre('selected');
    expect(await switchNamed('Verify delivery').getAttribute('aria-checked')).toBe('false');
    await f.locator('[data-dock-path="/media/ana/BACKUP/Photos"]:not([disabled])').waitFor();
    await f.keyboard.press('1');
    await f.keyboard.press('1');
    await poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({
      sources: second,
      destination: '/media/ana/BACKUP/Photos',
      privacyGuard: true,
      symlinkMode: false,
    });
    expect(home.copies[0]!.args).not.toHaveProperty('verifiedDelivery', true);

    // The window was hidden; its focus coming back with the same files changes nothing.
    await host.setFocus('quick-route', true);
    await f.keyboard.press('1');

    // Files dropped onto the F while the copy runs, sent by a saved workflow: GPS removal must be
    // off for a verifying workflow.
    await send.started('7', [{ name: 'report.pdf', size: 2_400_000 }]);
    await host.dragDrop('quick-route', { type: 'enter', paths: ['/home/ana/Photos'] });
    await host.dragDrop('quick-route', { type: 'drop', paths: ['/home/ana/Photos'] });
    await centre('1 file');
    const run = f.getByRole('button', { name: 'Run Archive' });
    expect(await run.isDisabled()).toBe(true);
    await arm('Privacy');
    await switchNamed('Remove GPS location').click();
    await arm('Destinations');
    await run.dblclick();
    await toast('1 file will start after the current copy.');
    await send.complete({ totalFiles: 1, totalBytes: 2_400_000, elapsedSecs: 1, avgSpeedMbps: 2 });
    home.copies[0]!.finish();
    await poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: ['/home/ana/Photos'],
      destination: '/home/ana/Archive',
      privacyGuard: false,
      workflowId: 'w1',
    });
    expect(selected()).toHaveLength(2);
  });

  it('records each run of a saved workflow at the folder the engine used, with a plain copy waiting behind it, and a run whose workflow is gone by its turn', async () => {
    const { home, host, page, send, snapshots, toast } = await openMain();
    const ARCHIVE = '/home/ana/Archive';
    // The workflow was edited after the F read it: the engine copies to its folder as it is now.
    const MOVED = '/home/ana/Archive 2024';
    const plain = { privacyGuard: false, symlinkMode: false };
    const runWorkflow = (files: string[]) =>
      host.inject('main', 'quick-route-selected', {
        destination: ARCHIVE,
        files,
        options: { ...plain, workflowId: 'w1' },
      });

    await runWorkflow(IMAGES);
    await poll(() => home.copies.length).toBe(1);
    await toast('Copy requested');
    await host.inject('main', 'transfer-started', {
      transferId: '7',
      totalFiles: 2,
      totalBytes: 9_900_000,
      skippedSystemFiles: 0,
      completionMode: 'no_flush',
      workflowDestination: MOVED,
      files: PLANNED.map((file, index) => ({ ...file, index })),
    });
    await poll(() => snapshots().at(-1)).toMatchObject({ copyKey: 1, destination: MOVED });

    await host.inject('main', 'quick-route-selected', {
      destination: PICTURES,
      files: ['/home/ana/report.pdf'],
      options: plain,
    });
    await runWorkflow(['/home/ana/notes.txt']);
    await page.getByRole('region', { name: 'Next up' }).getByText('2 batches waiting').waitFor();

    await send.complete({ totalFiles: 2, totalBytes: 9_900_000, elapsedSecs: 1, avgSpeedMbps: 9 });
    home.copies[0]!.finish();
    await poll(() => home.copies.length).toBe(2);
    await send.started('8', [{ name: 'report.pdf', size: 2_400_000 }]);
    await poll(() => snapshots().at(-1)).toMatchObject({ copyKey: 2, destination: PICTURES });
    await send.complete({ totalFiles: 1, totalBytes: 2_400_000, elapsedSecs: 1, avgSpeedMbps: 2 });
    home.copies[1]!.finish();
    await poll(() => home.copies.length).toBe(3);
    // Removed while it waited: the engine refuses it before anything is copied.
    home.copies[2]!.finish('This Saved Workflow no longer exists.');
    await poll(() => home.history.length).toBe(3);

    const started = (sources: string[], destination: string, workflowId?: string) => ({
      sources,
      destination,
      ...plain,
      retryBatchId: null,
      ...(workflowId ? { workflowId } : {}),
    });
    expect(home.copies.map((copy) => copy.args)).toEqual([
      started(IMAGES, ARCHIVE, 'w1'),
      started(['/home/ana/report.pdf'], PICTURES),
      started(['/home/ana/notes.txt'], ARCHIVE, 'w1'),
    ]);
    expect(
      home.history.map((entry) => {
        const { outcome, destination, errorMessage, receipt } = entry as Record<string, any>;
        return { outcome, destination, errorMessage, options: receipt.options };
      }),
    ).toEqual([
      {
        outcome: 'copied',
        destination: MOVED,
        errorMessage: null,
        options: { ...plain, workflowId: 'w1' },
      },
      { outcome: 'copied', destination: PICTURES, errorMessage: null, options: plain },
      {
        outcome: 'error',
        destination: ARCHIVE,
        errorMessage: 'This Saved Workflow no longer exists.',
        options: { ...plain, workflowId: 'w1' },
      },
    ]);
  });
});

describe('both windows over one copy', () => {
  // The F's controls carry their own sound, which the main window plays as it acts on them.
  it('plays each sound of a copy steered from the floating F once, in the main window alone, and shows a reloaded F the copy as it stands', async () => {
    const { home, host, page, quickRoute, handOver, send } = await openBothWindows(
      { settings: { floatingFEnabled: true } },
      { beforeLoad: recordPlays },
    );
    const f = quickRoute;
    const capsule = () => f.getByRole('region', { name: 'Transfer progress' });
    const requests = () =>
      host.callsOf('quick-route', 'emit').filter((c) => c.name === 'launcher-snapshot-request');

    await handOver(IMAGES);
    await f.getByText('.jpg', { exact: true }).first().waitFor();
    await f.locator('[data-dock-path="/media/ana/BACKUP/Photos"]:not([disabled])').waitFor();
    await f.keyboard.press('1');
    await poll(() => home.copies.length).toBe(1);
    expect(await takePlays(page, 1)).toEqual(['copy_2_signature_piano']);

    await send.started('7', PLANNED);
    await send.progress({
      currentFile: 'IMG_0412.jpg',
      fileIndex: 0,
      totalFiles: 2,
      bytesCopied: 2_000_000,
      bytesAccounted: 2_000_000,
      totalBytes: 9_900_000,
      speedMbps: 40,
      avgSpeedMbps: 38,
      activeElapsedSecs: 0.05,
      percent: 20,
    });
    await host.inject('quick-route', 'f-open-section', 'transfer');
    await capsule().getByRole('button', { name: 'Pause' }).click();
    expect(await takePlays(page, 1)).toEqual(['pause']);
    await capsule().getByRole('button', { name: 'Resume' }).click();
    expect(await takePlays(page, 1)).toEqual(['resume']);

    // A question while the F's page loads again: it asks for the copy and shows the question.
    await send.conflict({
      ...photoConflict(),
      fileName: 'IMG_0413.jpg',
      fileIndex: 1,
      srcSize: 5_100_000,
    });
    expect(await takePlays(page, 1)).toEqual(['warning']);
    const asked = requests().length;
    await f.reload();
    // Its listeners are in place once it has asked for the copy.
    await poll(() => requests().length).toBeGreaterThan(asked);
    await host.inject('quick-route', 'f-open-section', 'transfer');
    await capsule().getByText('Needs your choice · Photos').waitFor();

    await page.getByRole('button', { name: 'Keep both', exact: true }).click();
    expect(await takePlays(page, 1)).toEqual(['hover_click']);
    await send.outcomes('7', [
      { fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied', write: 'flushed' },
      { fileIndex: 1, name: 'IMG_0413 (2).jpg', status: 'copied', write: 'flushed' },
    ]);
    await send.complete({ totalFiles: 2, totalBytes: 9_900_000, elapsedSecs: 1, avgSpeedMbps: 9 });
    home.copies[0]!.finish();
    expect(await takePlays(page, 1)).toEqual(['success_1_signature_kalimba']);
    await capsule().getByText('Copied to Photos').waitFor();
    await page.waitForTimeout(300);
    expect(await takePlays(page, 0)).toEqual([]);
    expect(await takePlays(f, 0)).toEqual([]);
  });
});

describe('the queue of waiting copies', () => {
  it('queues a copy from each road while one runs, lets the panel reorder and shorten them, and runs each once, in order, with its own files, folder and options', async () => {
    const { home, host, page, quickRoute, handOver, send, toast, invoked } = await openBothWindows({
      settings: { routingRules: [{ extension: '.JPG', destination: PICTURES }] },
    });
    const field = quickRoute.getByRole('textbox', { name: 'Destination' });
    const queue = page.getByRole('region', { name: 'Next up' });
    const rows = () => queue.getByRole('listitem').allTextContents();
    const staged = (paths: string[]) =>
      poll(() => invoked('describe_paths').at(-1)?.paths).toEqual(paths);
    const picks = [['/home/ana/report.pdf'], ['/home/ana/notes.txt', '/home/ana/Photos']];
    host.answers[OPEN_DIALOG] = (options: { title?: string }) =>
      options.title === 'Choose destination folder' ? '/home/ana/Archive' : picks.shift();

    // The head: a file staged on Home with GPS removal chosen, copied to the pinned dock.
    await page.keyboard.press('Control+o');
    await staged(['/home/ana/report.pdf']);
    await page.getByRole('combobox', { name: 'Photo metadata' }).selectOption('remove');
    await page.getByRole('button', { name: /^Copy 1 file to Photos/ }).click();
    await poll(() => home.copies.length).toBe(1);
    await send.started('7', [{ name: 'report.pdf', size: 2_400_000 }]);

    // 1. Home: a file and a folder staged during the copy, sent to another folder.
    await page.keyboard.press('Control+o');
    await staged(['/home/ana/notes.txt', '/home/ana/Photos']);
    await page.getByRole('button', { name: 'Choose another folder' }).click();
    await toast('It starts after the current copy.');

    // 2. The picker: a batch that no rule takes as a whole.
    await handOver(['/home/ana/IMG_0412.jpg', '/home/ana/notes']);
    await quickRoute.getByRole('heading', { name: 'Send 2 items to Fenk' }).waitFor();
    await field.fill('/home/ana/Documents');
    await field.press('Enter');
    await toast('2 files will start after the current copy.');

    // 3. A hand-over the rules send to one folder, whatever the case of its extension. Rules
    // changed while it waits do not move it.
    await handOver(['/home/ana/IMG_0413.JPG']);
    await toast(`1 file → "${PICTURES}" after the current copy.`);
    home.settings().routingRules = [{ extension: 'jpg', destination: '/home/ana/Elsewhere' }];

    // 4. A retry of failed files, with the options it was prepared with.
    host.answers.prepare_retry_failed = [
      { sources: ['/home/ana/old.txt'], destination: '/home/ana/Documents/Taxes', batchId: 'r-1' },
    ];
    await host.inject('main', 'launcher-retry-failed', { transferId: '1700000000000' });
    await toast('Retry queued');

    await queue.getByText('4 batches waiting').waitFor();
    // A folder's contents were never measured: its batch's size is not known.
    expect(await rows()).toEqual([
      '1/home/ana/Archive2 items · Size unknown',
      '2/home/ana/Documents2 items · Size unknown',
      `3${PICTURES}1 item · Size unknown`,
      '4/home/ana/Documents/Taxes1 item · Size unknown',
    ]);

    // The routed batch first, the picker's batch out.
    await queue.getByRole('button', { name: `Move ${PICTURES} up` }).click();
    await queue.getByRole('button', { name: `Move ${PICTURES} up` }).click();
    await queue.getByRole('button', { name: 'Remove /home/ana/Documents from queue' }).click();
    await queue.getByText('3 batches waiting').waitFor();
    expect((await rows()).map((row) => row.slice(1, row.lastIndexOf(' ·')))).toEqual([
      `${PICTURES}1 item`,
      '/home/ana/Archive2 items',
      '/home/ana/Documents/Taxes1 item',
    ]);
    expect(home.copies).toHaveLength(1);

    // Each end starts the next batch, and records the copy that ended.
    for (const [index, transferId] of ['7', '8', '9', '10'].entries()) {
      if (index > 0) await send.started(transferId, [{ name: 'f', size: 10 }]);
      await send.complete({ totalFiles: 1, totalBytes: 10, elapsedSecs: 1, avgSpeedMbps: 1 });
      home.copies[index]!.finish();
      await poll(() => home.history.length).toBe(index + 1);
      await poll(() => home.copies.length).toBe(Math.min(index + 2, 4));
    }
    await queue.waitFor({ state: 'detached' });

    const copy = (sources: string[], destination: string, privacyGuard: boolean) => ({
      sources,
      destination,
      symlinkMode: false,
      privacyGuard,
      retryBatchId: null as string | null,
    });
    expect(home.copies.map((started) => started.args)).toEqual([
      copy(['/home/ana/report.pdf'], '/media/ana/BACKUP/Photos', true),
      copy(['/home/ana/IMG_0413.JPG'], PICTURES, true),
      copy(['/home/ana/notes.txt', '/home/ana/Photos'], '/home/ana/Archive', true),
      { ...copy(['/home/ana/old.txt'], '/home/ana/Documents/Taxes', false), retryBatchId: 'r-1' },
    ]);
    expect(
      home.history.map((entry) => {
        const { outcome, sources, destination, privacyGuardEnabled } = entry as Record<
          string,
          unknown
        >;
        return { outcome, sources, destination, privacyGuard: privacyGuardEnabled };
      }),
    ).toEqual(
      home.copies.map(({ args }) => ({
        outcome: 'copied',
        sources: args.sources,
        destination: args.destination,
        privacyGuard: args.privacyGuard,
      })),
    );
  });
});
