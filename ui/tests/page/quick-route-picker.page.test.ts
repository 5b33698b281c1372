// The quick-route picker in Chromium against a mock host: the route it is handed, its docks and
// their states, the keys, the destination field and Browse, what it sends the main window, and
// axe-core in light and dark.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { usePageHarness } from './support/harness';
import { OPEN_DIALOG, Refusal, STAT, type Answer, type MockHost } from './support/mock-host';

const harness = usePageHarness();

const ROUTE = {
  files: [
    '/home/ana/IMG_0412.jpg',
    '/home/ana/IMG_0413.jpg',
    '/home/ana/report.pdf',
    '/home/ana/notes.txt',
    '/home/ana/Photos',
  ],
  source: 'context_menu',
};
const PINS = ['/media/ana/BACKUP/Photos', '/mnt/nas/Shared'];
const HISTORY = [
  {
    id: 1,
    timestamp: 1_700_000_000,
    destination: '/home/ana/Archive',
    totalFiles: 3,
    sources: ['/home/ana/a'],
  },
];

interface Options {
  route?: unknown;
  pins?: string[];
  exists?: (path: string) => boolean;
  describe?: Answer;
  answers?: Record<string, Answer>;
  colorScheme?: 'light' | 'dark';
}

async function openPicker(options: Options = {}) {
  const exists = options.exists ?? (() => true);
  const answers: Record<string, Answer> = {
    get_settings: {
      conflictStrategy: 'prompt',
      floatingFEnabled: false,
      pinnedDestinations: options.pins ?? PINS,
    },
    clear_f_region: null,
    get_pending_route: options.route ?? ROUTE,
    get_transfer_history: HISTORY,
    describe_paths:
      options.describe ??
      ((args: unknown) =>
        (args as { paths: string[] }).paths.map((path) => ({
          path,
          exists: exists(path),
          isDir: true,
          size: null,
          state: exists(path) ? 'ok' : 'missing',
        }))),
    hide_quick_route: null,
    record_hotkey_diagnostic: null,
    [STAT]: { isDirectory: false, isFile: true },
    ...options.answers,
  };
  const { host } = await harness.newHost(answers, { colorScheme: options.colorScheme ?? 'light' });
  const page = await host.open('quick-route');
  const field = page.getByRole('textbox', { name: 'Destination' });
  return { host, page, field };
}

const emitted = (host: MockHost, event?: string) =>
  host
    .callsOf('quick-route', 'emit')
    .filter((call) => event === undefined || call.name === event)
    .map((call) => ({ name: call.name, payload: call.args }));
const hidden = (host: MockHost) =>
  host.callsOf('quick-route', 'invoke').filter((call) => call.name === 'hide_quick_route').length;
const dock = (page: Page, name: RegExp | string) => page.getByRole('button', { name });

describe('the quick-route picker', () => {
  it('shows the route and its docks, and sends one choice of a dock to the main window', async () => {
    const { host, page, field } = await openPicker({ colorScheme: 'dark' });
    await page.getByRole('heading', { name: 'Send 5 items to Fenk' }).waitFor();
    await page.getByText('IMG_0412.jpg, IMG_0413.jpg, report.pdf +2 more').waitFor();
    await page.getByText('Opened from the right-click menu').waitFor();
    await dock(page, 'Copy here: Photos (1)').waitFor();
    await dock(page, 'Copy here: Shared (2)').waitFor();
    await dock(page, 'Copy here: Archive (3)').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('fq-destination');
    expect(await field.inputValue()).toBe('');
    expect(await seriousViolations(page)).toEqual([]);

    await dock(page, 'Copy here: Shared (2)').dblclick();
    await expect.poll(() => hidden(host)).toBe(1);
    expect(emitted(host)).toEqual([
      {
        name: 'quick-route-selected',
        payload: { destination: '/mnt/nas/Shared', files: ROUTE.files },
      },
    ]);
    expect(await page.evaluate(() => localStorage.getItem('fenk_route_recents'))).toBe(
      JSON.stringify(['/mnt/nas/Shared']),
    );
  });

  it('keeps docks disabled while checking and when their folder is gone; digits pick only ready ones', async () => {
    let answer: (value: unknown) => void = () => {};
    const nine = Array.from({ length: 9 }, (_, i) => `/home/ana/Pin${i + 1}`);
    const { host, page } = await openPicker({
      pins: nine,
      describe: () => new Promise((resolve) => (answer = resolve)),
    });
    const first = dock(page, 'Copy here: Pin1 (1), checking');
    await first.waitFor();
    expect(await first.isDisabled()).toBe(true);
    expect(await page.getByText('Checking…').count()).toBe(8);
    expect(await page.getByRole('button', { name: /^Copy here: / }).count()).toBe(8);
    expect(await dock(page, /Archive/).count()).toBe(0);

    answer(
      nine.map((path) => ({ path, exists: path !== '/home/ana/Pin1', isDir: true, size: null })),
    );
    const offline = dock(page, 'Copy here: Pin1 (1), not connected');
    await offline.waitFor();
    expect(await offline.isDisabled()).toBe(true);
    await page.getByText('Not connected', { exact: true }).waitFor();
    await page.keyboard.press('1');
    expect(emitted(host)).toEqual([]);

    await page.keyboard.press('2');
    await expect
      .poll(() => emitted(host, 'quick-route-selected').map((e) => e.payload))
      .toEqual([{ destination: '/home/ana/Pin2', files: ROUTE.files }]);
  });

  it('sends the typed destination trimmed, and types a digit only into a field that holds text', async () => {
    const { host, page, field } = await openPicker();
    const copy = page.getByRole('button', { name: 'Copy here', exact: true });
    await field.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('fq-destination');
    await field.fill('   ');
    expect(await copy.isDisabled()).toBe(true);
    await field.press('Enter');
    await field.fill('/tmp/x');
    await field.press('2');
    expect(await field.inputValue()).toBe('/tmp/x2');
    await field.fill('  /home/ana/Inbox  ');
    await field.press('Enter');
    await expect.poll(() => hidden(host)).toBe(1);
    expect(emitted(host)).toEqual([
      {
        name: 'quick-route-selected',
        payload: { destination: '/home/ana/Inbox', files: ROUTE.files },
      },
    ]);
    expect(await page.evaluate(() => localStorage.getItem('fenk_route_recents'))).toBe(
      JSON.stringify(['/home/ana/Inbox']),
    );
  });

  it('sends a dock or a browsed folder whose name ends in a blank as it is', async () => {
    const docked = await openPicker({ pins: ['/mnt/nas/Backup '] });
    await dock(docked.page, /^Copy here: Backup/).dblclick();
    await expect
      .poll(() => emitted(docked.host, 'quick-route-selected').map((e) => e.payload))
      .toEqual([{ destination: '/mnt/nas/Backup ', files: ROUTE.files }]);

    const browsed = await openPicker({ answers: { [OPEN_DIALOG]: '/home/ana/Chosen ' } });
    await browsed.page.getByRole('button', { name: 'Choose another folder' }).click();
    await expect.poll(() => browsed.field.inputValue()).toBe('/home/ana/Chosen ');
    await browsed.field.press('Enter');
    await expect
      .poll(() => emitted(browsed.host, 'quick-route-selected').map((e) => e.payload))
      .toEqual([{ destination: '/home/ana/Chosen ', files: ROUTE.files }]);
  });

  it('picks a dock with a digit pressed in the empty field, without typing it', async () => {
    const { host, page, field } = await openPicker();
    await dock(page, 'Copy here: Shared (2)').waitFor();
    await field.focus();
    await page.keyboard.press('2');
    await expect
      .poll(() => emitted(host).map((e) => e.payload))
      .toEqual([{ destination: '/mnt/nas/Shared', files: ROUTE.files }]);
    expect(await field.inputValue()).toBe('');
  });

  it('opens the files in Fenk with Ctrl+Enter and dismisses with Escape on release', async () => {
    const { host, page, field } = await openPicker();
    await field.waitFor();
    await field.press('Control+Enter');
    await expect
      .poll(() => emitted(host))
      .toEqual([{ name: 'quick-route-open-copy', payload: null }]);
    await page.keyboard.down('Escape');
    expect(emitted(host)).toHaveLength(1);
    await page.keyboard.up('Escape');
    await expect
      .poll(() => emitted(host).map((e) => e.name))
      .toEqual(['quick-route-open-copy', 'quick-route-dismissed']);
    await expect.poll(() => hidden(host)).toBe(2);
  });

  it('names a single folder as one, once its metadata is read', async () => {
    const { page } = await openPicker({
      route: { files: ['/home/ana/Photos'], source: 'hotkey' },
      answers: { [STAT]: { isDirectory: true, isFile: false } },
    });
    await page.getByRole('heading', { name: 'Send 1 folder to Fenk' }).waitFor();
    await page.getByText('Opened via the Alt+C hotkey').waitFor();
  });

  it('offers only Close for a route without files, in the wording of how it came', async () => {
    const { host, page } = await openPicker({ route: { files: [], source: 'hotkey' } });
    await page.getByRole('heading', { name: 'No files detected' }).waitFor();
    await page.getByText(/then press Alt\+C again\.$/).waitFor();
    expect(await page.getByRole('button').allTextContents()).toEqual(['Close']);
    await page.keyboard.press('1');
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole('button', { name: 'Close' }).click();
    await expect
      .poll(() => emitted(host))
      .toEqual([{ name: 'quick-route-dismissed', payload: null }]);
  });

  it('takes a refreshed route, records it, and rereads the route and empties the field on focus', async () => {
    const { host, page, field } = await openPicker();
    await field.waitFor();
    await field.fill('/home/ana/typed');
    const route = { files: ['/home/ana/only.txt'], source: 'hotkey' };
    host.answers.get_pending_route = route;
    await host.inject('quick-route', 'quick-route-refresh', route);
    await page.getByRole('heading', { name: 'Send 1 item to Fenk' }).waitFor();
    expect(await field.inputValue()).toBe('');
    const diagnostics = host
      .callsOf('quick-route', 'invoke')
      .filter((call) => call.name === 'record_hotkey_diagnostic');
    expect(diagnostics.map((call) => call.args)).toEqual([
      {
        stage: 'quick_route_refresh',
        detail: 'native refresh received; source=hotkey; path_count=1',
      },
    ]);

    await field.fill('/home/ana/typed');
    host.answers.get_pending_route = ROUTE;
    await host.setFocus('quick-route', false);
    await host.setFocus('quick-route', true);
    await page.getByRole('heading', { name: 'Send 5 items to Fenk' }).waitFor();
    expect(await field.inputValue()).toBe('');
  });

  it('keeps a refused route read from changing anything', async () => {
    const { host, page, field } = await openPicker();
    await page.getByRole('heading', { name: 'Send 5 items to Fenk' }).waitFor();
    await field.fill('/home/ana/typed');
    host.answers.get_pending_route = new Refusal('no route');
    await host.setFocus('quick-route', true);
    await page.waitForTimeout(100);
    expect(await field.inputValue()).toBe('/home/ana/typed');
  });

  it.each(['refused', 'still unanswered'])(
    'lets the shown route finish its loads when a later route read is %s',
    async (later) => {
      let answerExistence: (value: unknown) => void = () => {};
      let answerStat: (value: unknown) => void = () => {};
      const { host, page } = await openPicker({
        route: { files: ['/home/ana/Photos'], source: 'context_menu' },
        describe: () => new Promise((resolve) => (answerExistence = resolve)),
        answers: { [STAT]: () => new Promise((resolve) => (answerStat = resolve)) },
      });
      await dock(page, 'Copy here: Photos (1), checking').waitFor();
      await page.getByRole('heading', { name: 'Send 1 item to Fenk' }).waitFor();

      // The window regains the focus while the folders are still being checked.
      host.answers.get_pending_route =
        later === 'refused'
          ? new Refusal('The call could not be sent')
          : () => new Promise(() => {});
      await host.setFocus('quick-route', true);
      await expect
        .poll(() =>
          host.callsOf('quick-route', 'invoke').filter((c) => c.name === 'get_pending_route'),
        )
        .toHaveLength(2);

      answerExistence(
        [...PINS, HISTORY[0]!.destination].map((path) => ({
          path,
          exists: true,
          isDir: true,
          size: null,
        })),
      );
      answerStat({ isDirectory: true, isFile: false });
      const photos = page.getByRole('button', { name: 'Copy here: Photos (1)', exact: true });
      await photos.waitFor();
      expect(await photos.isDisabled()).toBe(false);
      await page.getByRole('heading', { name: 'Send 1 folder to Fenk' }).waitFor();
    },
  );

  it.each(['dialog answers first', 'focus returns first'])(
    'keeps the browsed folder across the reload the closing dialog starts: %s',
    async (order) => {
      let answerDialog: (path: unknown) => void = () => {};
      const { host, page, field } = await openPicker({
        answers: { [OPEN_DIALOG]: () => new Promise((resolve) => (answerDialog = resolve)) },
      });
      await page.getByRole('heading', { name: 'Send 5 items to Fenk' }).waitFor();
      await page.getByRole('button', { name: 'Choose another folder' }).click();
      await expect
        .poll(() => host.callsOf('quick-route', 'dialog').map((c) => c.args))
        .toEqual([{ directory: true, multiple: false, title: 'Choose destination folder' }]);
      await host.setFocus('quick-route', false);
      if (order === 'dialog answers first') {
        answerDialog('/home/ana/Chosen');
        await expect.poll(() => field.inputValue()).toBe('/home/ana/Chosen');
        await host.setFocus('quick-route', true);
      } else {
        await host.setFocus('quick-route', true);
        await page.waitForTimeout(100);
        answerDialog('/home/ana/Chosen');
      }
      await page.waitForTimeout(150);
      expect(await field.inputValue()).toBe('/home/ana/Chosen');
      await expect
        .poll(() => page.evaluate(() => document.activeElement?.id))
        .toBe('fq-destination');

      // Once the user leaves the window, coming back empties the field as usual.
      await host.setFocus('quick-route', false);
      await host.setFocus('quick-route', true);
      await expect.poll(() => field.inputValue()).toBe('');
    },
  );

  it('is usable by keyboard alone, with a visible focus ring', async () => {
    const { host, page, field } = await openPicker();
    await dock(page, 'Copy here: Archive (3)').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('fq-destination');
    const order = [
      dock(page, 'Copy here: Photos (1)'),
      dock(page, 'Copy here: Shared (2)'),
      dock(page, 'Copy here: Archive (3)'),
      page.getByRole('button', { name: 'Open in Fenk' }),
      page.getByRole('button', { name: 'Cancel' }),
    ];
    for (const control of order) {
      await page.keyboard.press('Tab');
      expect(
        await control.evaluate((element) => {
          const style = getComputedStyle(element);
          const ring = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
          return element === document.activeElement && ring;
        }),
      ).toBe(true);
    }
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await expect
      .poll(() => emitted(host))
      .toEqual([{ name: 'quick-route-open-copy', payload: null }]);
    expect(await field.inputValue()).toBe('');
  });
});
