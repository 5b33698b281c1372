// The floating F's section panels in Chromium, each alone on a stage against a mock host:
// destinations and saved workflows, privacy with the antivirus check of the selection, receipts
// with their retry, and the mirrored transfer; axe-core and keyboard use in each.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { buildDockSet } from '../../src/home/docks/dock-model';
import { failedCopyEntry } from './support/receipt-fixtures';
import { seriousViolations } from './support/axe';
import { Refusal, OPEN_DIALOG } from './support/mock-host';
import { focusedWithRing, panelCalls, usePanelHarness } from './support/panel-harness';

const harness = usePanelHarness();

const PINS = [
  '/home/ana/Photos',
  '/mnt/nas/Shared',
  '/home/ana/Old',
  '/home/ana/Locked',
  '/media/ana/Slow',
];
const DOCKS = buildDockSet(PINS, [], [], []).pinned;
const STATUSES = [
  ['/home/ana/Photos', 'available'],
  ['/mnt/nas/Shared', 'available'],
  ['/home/ana/Old', 'missing'],
  ['/home/ana/Locked', 'inaccessible'],
  ['/media/ana/Slow', 'unknown'],
];
const FILES = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
const WORKFLOWS = [
  {
    id: '17-0',
    name: 'Client deliveries',
    destination: '/home/ana/Clients',
    verifiedDelivery: false,
  },
  { id: '17-1', name: 'Archive', destination: '/mnt/nas/Archive', verifiedDelivery: true },
];

const row = (page: Page, name: string) => page.locator(`button[data-dock-path="${name}"]`);

describe('the Destinations panel', () => {
  const open = (fixture: Record<string, unknown> = {}, answers: Record<string, unknown> = {}) =>
    harness.open(
      { panel: 'destinations', destinations: DOCKS, statuses: STATUSES, files: FILES, ...fixture },
      { list_saved_workflows: WORKFLOWS, ...answers },
    );

  it('lists the destinations with their states and sends the chosen one', async () => {
    const { page } = await open();
    const panel = page.getByRole('region', { name: 'Destinations' });
    await panel.getByRole('heading', { name: 'Destinations' }).waitFor();
    await page.getByRole('button', { name: 'Run Archive' }).waitFor();
    expect(await seriousViolations(page)).toEqual([]);

    expect(await row(page, '/home/ana/Old').getAttribute('title')).toBe(
      'This folder no longer exists. Reconnect its drive or choose another folder.',
    );
    expect(await row(page, '/home/ana/Old').textContent()).toContain('Missing');
    expect(await row(page, '/home/ana/Old').isDisabled()).toBe(true);
    expect(await row(page, '/home/ana/Locked').getAttribute('title')).toBe(
      "Fenk can't open this folder. Check its permissions or reconnect its drive.",
    );
    expect(await row(page, '/home/ana/Locked').isDisabled()).toBe(true);
    expect(await row(page, '/media/ana/Slow').textContent()).toContain('Not checked');
    expect(await row(page, '/media/ana/Slow').isDisabled()).toBe(false);

    await row(page, '/media/ana/Slow').click();
    await row(page, '/home/ana/Photos').click();
    expect(await panelCalls(page)).toEqual([
      { name: 'commit', args: ['/media/ana/Slow'] },
      { name: 'commit', args: ['/home/ana/Photos'] },
    ]);
  });

  it('keeps every row disabled while the folders are checked, and says so without destinations', async () => {
    const { page } = await open({ statuses: null });
    await row(page, '/home/ana/Photos').waitFor();
    for (const path of PINS) expect(await row(page, path).isDisabled()).toBe(true);
    expect(await page.getByText('Checking…').count()).toBe(PINS.length);

    const empty = await open({ destinations: [] });
    await empty.page
      .getByText('No destinations yet. Choose a folder, and it will appear here next time.')
      .waitFor();
  });

  it('sends a folder chosen with "Choose folder…" at once; a cancelled dialog sends nothing', async () => {
    const { host, page } = await open({}, { [OPEN_DIALOG]: null });
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await expect.poll(() => host.callsOf('quick-route', 'dialog').length).toBe(1);
    host.answers[OPEN_DIALOG] = '/home/ana/Elsewhere';
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await expect
      .poll(() => panelCalls(page))
      .toEqual([{ name: 'commit', args: ['/home/ana/Elsewhere'] }]);
    expect(host.callsOf('quick-route', 'dialog')[0]!.args).toEqual({
      directory: true,
      multiple: false,
      title: 'Choose destination folder',
    });
  });

  it('blocks verified runs while links or GPS removal are on', async () => {
    const { page } = await open({ privacyGuard: true });
    const clients = page.getByRole('button', { name: /^Run Client deliveries/ });
    const archive = page.getByRole('button', { name: /^Run Archive/ });
    await archive.waitFor();
    // The Archive workflow verifies by itself: GPS removal alone blocks it.
    expect(await archive.isDisabled()).toBe(true);
    expect(await archive.getAttribute('title')).toBe(
      'Turn off links and GPS removal to run this workflow',
    );
    expect(await clients.isDisabled()).toBe(false);
    expect(await clients.getAttribute('title')).toBe('/home/ana/Clients');

    await page.getByRole('switch', { name: 'Verify delivery' }).click();
    await page
      .getByRole('alert')
      .getByText('Turn off links and GPS removal to verify this copy.')
      .waitFor();
    expect(await clients.isDisabled()).toBe(true);
    expect(await clients.textContent()).toContain('Verify');
  });

  it('runs a workflow with its destination', async () => {
    const { page } = await open();
    await page.getByRole('button', { name: /^Run Archive/ }).click();
    expect(await panelCalls(page)).toEqual([
      { name: 'commit', args: ['/mnt/nas/Archive', WORKFLOWS[1]] },
    ]);
  });

  it('offers no run without files', async () => {
    const { page } = await open({ files: [] });
    await page.getByRole('button', { name: /^Run Archive/ }).waitFor();
    expect(
      await page
        .getByRole('button', { name: /^Run / })
        .evaluateAll((b) => b.map((e) => (e as HTMLButtonElement).disabled)),
    ).toEqual([true, true]);
  });

  it('creates a workflow once a folder is chosen, edits, removes, and shows refusals', async () => {
    const saved: unknown[] = [];
    const { host, page } = await open(
      {},
      {
        [OPEN_DIALOG]: '/home/ana/Delivered',
        save_workflow: (args: unknown) => {
          saved.push(args);
          const a = args as Record<string, unknown>;
          return { ...a, id: a.id ?? '18-0' };
        },
        remove_workflow: null,
      },
    );
    const block = page.getByRole('region', { name: 'Saved Workflows' });
    await block.getByRole('button', { name: 'New workflow' }).click();
    const name = block.getByRole('textbox', { name: 'Workflow name' });
    await name.waitFor();
    const save = block.getByRole('button', { name: 'Save workflow' });
    await name.fill('   ');
    expect(await save.isDisabled()).toBe(true);
    await name.fill('Prints');
    await block.getByRole('checkbox', { name: 'Verify delivery' }).check();
    expect(await seriousViolations(page)).toEqual([]);
    await save.click();
    await block.getByRole('button', { name: /^Run Prints/ }).waitFor();
    expect(saved).toEqual([
      { id: null, name: 'Prints', destination: '/home/ana/Delivered', verifiedDelivery: true },
    ]);
    expect(await name.count()).toBe(0);

    // A refusal shows as the block's alert and keeps the form.
    host.answers.save_workflow = new Refusal('This Saved Workflow no longer exists.');
    await block.getByRole('button', { name: 'Edit Client deliveries' }).click();
    await name.fill('Clients');
    await save.click();
    await block.getByRole('alert').getByText('This Saved Workflow no longer exists.').waitFor();
    expect(await name.inputValue()).toBe('Clients');

    await block.getByRole('button', { name: 'Remove Client deliveries' }).click();
    await expect.poll(() => block.getByRole('button', { name: /^Run Client/ }).count()).toBe(0);
    expect(await name.count()).toBe(0);
    expect(
      host
        .callsOf('quick-route', 'invoke')
        .filter((c) => c.name === 'remove_workflow')
        .map((c) => c.args),
    ).toEqual([{ id: '17-0' }]);
  });

  it('keeps a workflow saved or removed while the list was still being read', async () => {
    let answerList: (list: unknown) => void = () => {};
    let stored = 0;
    const { page } = await open(
      {},
      {
        list_saved_workflows: () => new Promise((resolve) => (answerList = resolve)),
        [OPEN_DIALOG]: '/home/ana/Delivered',
        save_workflow: (args: unknown) => ({ ...(args as object), id: `18-${stored++}` }),
        remove_workflow: null,
      },
    );
    const block = page.getByRole('region', { name: 'Saved Workflows' });
    await block.getByRole('button', { name: 'New workflow' }).click();
    await block.getByRole('textbox', { name: 'Workflow name' }).fill('Prints');
    await block.getByRole('button', { name: 'Save workflow' }).click();
    await block.getByRole('button', { name: /^Run Prints/ }).waitFor();
    await block.getByRole('button', { name: 'Remove Prints' }).click();
    await block.getByRole('button', { name: 'New workflow' }).click();
    await block.getByRole('textbox', { name: 'Workflow name' }).fill('Scans');
    await block.getByRole('button', { name: 'Save workflow' }).click();
    await block.getByRole('button', { name: /^Run Scans/ }).waitFor();

    // The list as it was read before those changes.
    answerList([...WORKFLOWS, { ...WORKFLOWS[0], id: '18-0', name: 'Prints' }]);
    await block.getByRole('button', { name: /^Run Client deliveries/ }).waitFor();
    const runs = block.getByRole('button', { name: /^Run / });
    expect(await runs.evaluateAll((b) => b.map((e) => e.textContent))).toEqual([
      'Run Client deliveries',
      'Run ArchiveVerify',
      'Run Scans',
    ]);
  });

  it('shows a refused list as the block alert', async () => {
    const { page } = await open(
      {},
      { list_saved_workflows: new Refusal('Saved Workflows could not be read.') },
    );
    await page.getByRole('alert').getByText('Saved Workflows could not be read.').waitFor();
  });

  it('is usable by keyboard alone, with a visible focus', async () => {
    const { page } = await open();
    await page.getByRole('button', { name: /^Run Archive/ }).waitFor();
    const order = [
      page.getByRole('switch', { name: 'Verify delivery' }),
      row(page, '/home/ana/Photos'),
      row(page, '/mnt/nas/Shared'),
      row(page, '/media/ana/Slow'),
      page.getByRole('button', { name: 'Choose folder…' }),
    ];
    for (const control of order) {
      await page.keyboard.press('Tab');
      expect(await control.evaluate(focusedWithRing)).toBe(true);
    }
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    expect(await panelCalls(page)).toEqual([{ name: 'commit', args: ['/media/ana/Slow'] }]);
    await page.getByRole('switch', { name: 'Verify delivery' }).focus();
    await page.keyboard.press('Space');
    expect(
      await page.getByRole('switch', { name: 'Verify delivery' }).getAttribute('aria-checked'),
    ).toBe('true');
  });
});

const PROTECTED = {
  state: 'protected',
  label: 'Protected by ClamAV',
  detail: 'Real-time protection is on and scans files as Fenk writes them',
};

describe('the Privacy panel', () => {
  const open = (fixture: Record<string, unknown> = {}, answers: Record<string, unknown> = {}) =>
    harness.open({ panel: 'privacy', files: FILES, protection: PROTECTED, ...fixture }, answers);
  const stage = (page: Page, files: string[]) =>
    page.evaluate((f) => (window as any).__stage.setFiles(f), files);
  const checks = (host: {
    callsOf: (w: string, k: 'invoke') => { name: string; args: unknown }[];
  }) =>
    host
      .callsOf('quick-route', 'invoke')
      .filter((c) => c.name === 'check_selection_with_antivirus')
      .map((c) => c.args);

  it('checks the selection with the antivirus, and keeps the result with that selection', async () => {
    let answer: (value: unknown) => void = () => {};
    const { host, page } = await open(
      {},
      { check_selection_with_antivirus: () => new Promise((resolve) => (answer = resolve)) },
    );
    const check = page.getByRole('region', { name: 'Security check' });
    await check.getByText('Protected by ClamAV').waitFor();
    await check
      .getByText('Real-time protection is on and scans files as Fenk writes them')
      .waitFor();
    await check.getByText('Local AV: not run').waitFor();
    await check.getByText('No local antivirus check has run for this selection.').waitFor();
    expect(await seriousViolations(page)).toEqual([]);

    await check.getByRole('button', { name: 'Check with installed antivirus' }).click();
    const running = check.getByRole('button', { name: 'Checking with antivirus…' });
    await running.waitFor();
    expect(await running.isDisabled()).toBe(true);
    await check.getByText('Your antivirus is checking the selected files…').waitFor();
    expect(checks(host)).toEqual([{ paths: FILES }]);

    answer({ status: 'clear', provider: 'ClamAV', reason: 'ClamAV found no threat in 2 files.' });
    await check.getByText('No threat reported', { exact: true }).waitFor();
    await check.getByText('Checked', { exact: true }).waitFor();
    await check.getByText('Local AV: no threat reported (ClamAV)').waitFor();
    await check.getByText(/^ClamAV found no threat in 2 files\. · checked .+/).waitFor();
    expect(await check.getAttribute('data-tone')).toBe('clear');
    expect(await seriousViolations(page)).toEqual([]);

    await stage(page, ['/home/ana/other.pdf']);
    await check.getByText('Not checked', { exact: true }).first().waitFor();
    await stage(page, FILES);
    await check.getByText('No threat reported', { exact: true }).waitFor();
  });

  it.each([
    [
      'threatFound',
      { status: 'threatFound', provider: 'ClamAV', reason: 'ClamAV reported Eicar-Signature.' },
      'Threat reported',
      'Local AV: threat reported',
      'danger',
    ],
    [
      'partial, whose provider is not named',
      { status: 'partial', provider: 'ClamAV', reason: 'One file was too large to check.' },
      'Partly checked',
      'Local AV: partly checked',
      'warn',
    ],
    [
      'nothingChecked',
      { status: 'nothingChecked', provider: null, reason: 'Nothing could be checked.' },
      'Nothing checked',
      'Local AV: unavailable',
      'neutral',
    ],
    [
      'a refusal',
      new Refusal('clamd is not running'),
      'Check failed',
      'Local AV: check failed',
      'warn',
    ],
    [
      'an answer that is not a result',
      { status: 'fine' },
      'Check failed',
      'Local AV: check failed',
      'warn',
    ],
  ])('shows an answer of %s', async (_name, answer, label, line, tone) => {
    const { page } = await open({}, { check_selection_with_antivirus: answer });
    const check = page.getByRole('region', { name: 'Security check' });
    await check.getByRole('button', { name: 'Check with installed antivirus' }).click();
    await check.getByText(label, { exact: true }).waitFor();
    await check.getByText(line, { exact: true }).waitFor();
    expect(await check.getAttribute('data-tone')).toBe(tone);
    if (answer instanceof Refusal) await check.getByText('clamd is not running').waitFor();
    if (label === 'Check failed' && !(answer instanceof Refusal)) {
      await check.getByText('The antivirus check gave no result.').waitFor();
    }
  });

  it('stops offering the check once the antivirus did not answer, for every selection', async () => {
    const { page } = await open(
      {},
      {
        check_selection_with_antivirus: {
          status: 'unanswered',
          provider: null,
          reason: 'The antivirus did not answer.',
        },
      },
    );
    const check = page.getByRole('region', { name: 'Security check' });
    await check.getByRole('button', { name: 'Check with installed antivirus' }).click();
    await check.getByText("Antivirus didn't answer").waitFor();
    const note = "Your antivirus doesn't answer on-demand checks from Fenk on this PC.";
    await check.getByText(note).waitFor();
    expect(await check.getByRole('button').count()).toBe(0);
    await stage(page, ['/home/ana/other.pdf']);
    await check.getByText('Not checked', { exact: true }).first().waitFor();
    await check.getByText(note).waitFor();
  });

  it.each([
    [
      { state: 'off', label: 'ClamAV is installed, but its real-time protection is off' },
      'No antivirus is protecting this PC in real time, so Fenk has nothing to ask.',
    ],
    [
      {
        state: 'unknown',
        label: "Windows Security didn't say which antivirus is active",
        detail: 'no answer',
      },
      'No antivirus is protecting this PC in real time, so Fenk has nothing to ask.',
    ],
    [null, 'Looking up your antivirus…'],
  ])('offers no check without protection: %j', async (protection, note) => {
    const { page } = await open({ protection });
    const check = page.getByRole('region', { name: 'Security check' });
    await check.getByText(note).waitFor();
    expect(await check.getByRole('button').count()).toBe(0);
    if (protection?.state === 'unknown') {
      await check.getByText(protection.label).waitFor();
      expect(await check.getByText('no answer').count()).toBe(0);
    }
  });

  it('asks for files first, and flips its switches by keyboard with a visible focus', async () => {
    const { page } = await open({ files: [] });
    await page.getByText('Select files, then check them with your antivirus here.').waitFor();
    const gps = page.getByRole('switch', { name: 'Remove GPS location from photos' });
    const links = page.getByRole('switch', { name: 'Copy as links' });
    await page.keyboard.press('Tab');
    expect(await gps.evaluate(focusedWithRing)).toBe(true);
    await page.keyboard.press('Space');
    expect(await gps.getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('Tab');
    expect(await links.evaluate(focusedWithRing)).toBe(true);
    await page.keyboard.press('Enter');
    expect(await links.getAttribute('aria-checked')).toBe('true');
    expect(await seriousViolations(page)).toEqual([]);
  });
});

const NOW = Math.floor(Date.now() / 1000);

function activity(overrides: Record<string, unknown> = {}) {
  return {
    transferId: '7',
    phase: 'copying',
    active: null,
    recent: [],
    counts: { copied: 3, skipped: 0, failed: 0, cancelled: 0, total: 12 },
    samples: [],
    currentMBps: 84.5,
    activeElapsedSeconds: 12,
    averageMBps: 80,
    peakMBps: 96,
    totalsComplete: true,
    skipReasons: { userConflict: 0, macSystemFiles: 0, other: 0 },
    remainingSeconds: 40,
    connection: 'connected',
    ...overrides,
  };
}

function snapshot(overrides: Record<string, unknown> = {}) {
  return {
    copyKey: 1,
    status: 'running',
    destination: '/media/ana/BACKUP/Photos',
    percent: 25,
    copiedCount: 3,
    activity: activity(),
    receiptsRevision: 0,
    failure: null,
    ...overrides,
  };
}

const emitted = (host: { callsOf: (w: string, k: 'emit') => { name: string; args: unknown }[] }) =>
  host.callsOf('quick-route', 'emit').map((c) => ({ name: c.name, payload: c.args }));

describe('the Receipts section', () => {
  const entry = failedCopyEntry(NOW);
  const id = String(entry.id);
  const open = (answers: Record<string, unknown> = {}) =>
    harness.open({ panel: 'receipts' }, { get_transfer_history: [entry], ...answers });

  it('asks the main window to retry, and lets the mark go when the main window drops the retry', async () => {
    const { host, page } = await open();
    const panel = page.getByRole('region', { name: 'Receipts' });
    const retry = panel.getByRole('button', { name: 'Retry 1 failed' });
    await retry.waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ status: 'idle' }));

    await retry.click();
    const retrying = panel.getByRole('button', { name: 'Retrying…' });
    await retrying.waitFor();
    expect(await retrying.isDisabled()).toBe(true);
    expect(emitted(host)).toEqual([{ name: 'launcher-retry-failed', payload: { transferId: id } }]);

    // A snapshot sent before the main window took the request up changes nothing; the one that
    // shows the retry as the main window's, then without it (its preparation was refused), ends it.
    const idle = snapshot({ status: 'idle', retryingTransferId: null });
    await host.inject('quick-route', 'launcher-snapshot', idle);
    await page.waitForTimeout(100);
    expect(await retrying.count()).toBe(1);
    await host.inject('quick-route', 'launcher-snapshot', { ...idle, retryingTransferId: id });
    await page.waitForTimeout(100);
    expect(await retrying.count()).toBe(1);
    await host.inject('quick-route', 'launcher-snapshot', idle);
    await retry.waitFor();
  });

  it('lets the mark go when the main window starts another copy', async () => {
    const { host, page } = await open();
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ status: 'idle' }));
    await page.getByRole('button', { name: 'Retry 1 failed' }).click();
    await page.getByRole('button', { name: 'Retrying…' }).waitFor();
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ copyKey: 2 }));
    await page.getByRole('button', { name: 'Retry 1 failed' }).waitFor();
  });

  it('reloads when the main window records a copy', async () => {
    const { host, page } = await open();
    await page.getByRole('button', { name: 'Retry 1 failed' }).waitFor();
    const loads = () =>
      host.callsOf('quick-route', 'invoke').filter((c) => c.name === 'get_transfer_history').length;
    expect(loads()).toBe(1);
    await host.inject('quick-route', 'launcher-snapshot', snapshot());
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ receiptsRevision: 1 }));
    await expect.poll(loads).toBe(2);
  });

  it('offers another destination for a retry when the folder is gone, and asks with it', async () => {
    const { host, page } = await open({
      open_receipt_folder: new Refusal({
        kind: 'missing_destination',
        message: '/media/ana/BACKUP/Photos can’t be reached. Choose another destination.',
      }),
      [OPEN_DIALOG]: '/home/ana/Elsewhere',
    });
    const panel = page.getByRole('region', { name: 'Receipts' });
    await panel.getByRole('button', { name: 'Open folder' }).first().click();
    await panel.getByRole('button', { name: 'Choose another destination' }).click();
    await panel.getByText('Retry the failed files here?').waitFor();
    expect(host.callsOf('quick-route', 'dialog').map((c) => c.args)).toEqual([
      { title: 'Choose where to retry the failed files', directory: true, multiple: false },
    ]);
    await panel.getByRole('button', { name: 'Retry failed here' }).click();
    await expect
      .poll(() => emitted(host))
      .toEqual([
        {
          name: 'launcher-retry-failed',
          payload: { transferId: id, destinationOverride: '/home/ana/Elsewhere' },
        },
      ]);
    expect(await panel.getByText('Retry the failed files here?').count()).toBe(0);
  });
});

describe('the Transfer section', () => {
  const open = (answers: Record<string, unknown> = {}) =>
    harness.open(
      { panel: 'transfer' },
      { set_presentation: null, hide_quick_route: null, ...answers },
    );

  it('says so while no copy runs', async () => {
    const { host, page } = await open();
    const idle = page.getByRole('region', { name: 'Transfer' });
    await idle.getByText('No copy is running. Choose a destination to start one.').waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await host.inject(
      'quick-route',
      'launcher-snapshot',
      snapshot({ status: 'idle', percent: null }),
    );
    await host.inject('quick-route', 'launcher-snapshot', { status: 'running' });
    await page.waitForTimeout(100);
    expect(await idle.count()).toBe(1);
  });

  it('mirrors the copy and steers it by its copy key', async () => {
    const { host, page } = await open();
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ copyKey: 4 }));
    const capsule = page.getByRole('region', { name: 'Transfer progress' });
    await capsule.waitFor();
    await page.getByRole('region', { name: 'Live activity' }).getByText('View all files').waitFor();
    expect(await seriousViolations(page)).toEqual([]);

    await capsule.getByRole('button', { name: 'Pause' }).click();
    await host.inject(
      'quick-route',
      'launcher-snapshot',
      snapshot({ copyKey: 4, status: 'paused' }),
    );
    await capsule.getByRole('button', { name: 'Resume' }).click();
    await capsule.getByRole('button', { name: 'Cancel' }).click();
    await expect
      .poll(() => emitted(host))
      .toEqual([
        { name: 'launcher-control', payload: { action: 'pause', copyKey: 4 } },
        { name: 'launcher-control', payload: { action: 'resume', copyKey: 4 } },
        { name: 'launcher-control', payload: { action: 'cancel', copyKey: 4 } },
      ]);

    await page.getByRole('button', { name: 'View all files' }).click();
    expect(await panelCalls(page)).toEqual([{ name: 'viewAllFiles', args: [] }]);

    await capsule.getByRole('button', { name: 'Mini window' }).click();
    await expect
      .poll(() => host.callsOf('quick-route', 'invoke').map((c) => [c.name, c.args]))
      .toEqual([
        ['set_presentation', { mode: 'compact', activate: true }],
        ['hide_quick_route', {}],
      ]);
  });

  it('keeps the window when the compact presentation is refused', async () => {
    const { host, page } = await open({
      set_presentation: new Refusal('presentation state is not available'),
    });
    await host.inject('quick-route', 'launcher-snapshot', snapshot());
    await page.getByRole('button', { name: 'Mini window' }).click();
    await page.waitForTimeout(100);
    expect(host.callsOf('quick-route', 'invoke').map((c) => c.name)).toEqual(['set_presentation']);
  });

  it('shows a failed copy’s notice until dismissed, and the next copy’s failure again', async () => {
    const { host, page } = await open();
    const failure = {
      kind: 'source_missing',
      title: 'A file was missing',
      message: 'IMG_0412.jpg was moved or deleted before Fenk could copy it.',
      nextStep: 'Put it back, then copy again.',
    };
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ status: 'error', failure }));
    const notice = page.getByRole('alert');
    await notice.getByText('A file was missing').waitFor();
    await notice.getByText('Put it back, then copy again.').waitFor();
    expect(await page.getByRole('button', { name: 'Mini window' }).count()).toBe(0);
    expect(await seriousViolations(page)).toEqual([]);
    await notice.getByRole('button', { name: 'Dismiss' }).click();
    await notice.waitFor({ state: 'detached' });
    await host.inject(
      'quick-route',
      'launcher-snapshot',
      snapshot({ copyKey: 2, status: 'error', failure }),
    );
    await page.getByRole('alert').getByText('A file was missing').waitFor();
  });

  it('is usable by keyboard alone, with a visible focus', async () => {
    const { host, page } = await open();
    await host.inject('quick-route', 'launcher-snapshot', snapshot({ copyKey: 9 }));
    const pause = page.getByRole('button', { name: 'Pause' });
    await pause.waitFor();
    await page.keyboard.press('Tab');
    expect(await pause.evaluate(focusedWithRing)).toBe(true);
    await page.keyboard.press('Enter');
    await expect
      .poll(() => emitted(host))
      .toEqual([{ name: 'launcher-control', payload: { action: 'pause', copyKey: 9 } }]);
  });
});
