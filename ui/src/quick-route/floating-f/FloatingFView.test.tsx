import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Refused, installFakeHost, type FakeAnswer } from '../../../tests/support/fake-host';
import { failedCopyEntry } from '../../../tests/page/support/receipt-fixtures';
import { DEFAULT_SETTINGS } from '../../settings/app-settings';
import { DROP_NOTICE, FloatingFView } from './FloatingFView';
import type { FLayout } from './geometry';

vi.mock('../picker/QuickRoutePicker', () => ({ QuickRoutePicker: () => <p>picker</p> }));

const settings = { ...DEFAULT_SETTINGS, pinnedDestinations: ['/data/One', '/data/Two'] };
const bothAvailable = [
  { path: '/data/One', state: 'ok', exists: true, isDir: true },
  { path: '/data/Two', state: 'missing', exists: false },
];

function startF(
  answers: Record<string, FakeAnswer> = {},
  route: unknown = { files: [], source: 'hotkey' },
) {
  const fake = installFakeHost('quick-route', {
    get_pending_route: route,
    get_settings: settings,
    get_transfer_history: [],
    describe_paths: bothAvailable,
    apply_f_region: { state: 'applied' },
    place_f_on_pointer_monitor: { state: 'placed', availableHeight: 1040 },
    clear_f_region: null,
    hide_quick_route: null,
    set_f_theme: null,
    begin_f_drag: null,
    get_antivirus_status: { label: 'ClamAV' },
    ...answers,
  });
  const view = render(<FloatingFView />);
  const argsOf = (command: string) =>
    fake.host.invoke.mock.calls.filter(([c]) => c === command).map(([, args]) => args);
  const layouts = (command = 'apply_f_region') =>
    argsOf(command).map((args) => (args as { layout: FLayout }).layout);
  const emitted = (event: string) =>
    (fake.host.emit.mock.calls as unknown as [string, unknown][])
      .filter(([e]) => e === event)
      .map(([, payload]) => payload);
  const dragDrop = (event: unknown) => act(() => fake.dragDrop(event));
  return { fake, view, argsOf, layouts, emitted, dragDrop };
}

/** The main window's copy as it sends it. */
function snapshot(copyKey: number, more: Record<string, unknown> = {}) {
  return {
    copyKey,
    status: 'running',
    destination: '/data/One',
    percent: 10,
    copiedCount: 1,
    activity: {
      transferId: '7',
      phase: 'copying',
      active: null,
      recent: [],
      counts: { copied: 1, skipped: 0, failed: 0, cancelled: 0, total: 10 },
      samples: [],
      currentMBps: null,
      activeElapsedSeconds: 1,
      averageMBps: null,
      peakMBps: null,
      totalsComplete: true,
      skipReasons: { userConflict: 0, macSystemFiles: 0, other: 0 },
      remainingSeconds: null,
      connection: 'connected',
    },
    receiptsRevision: 0,
    failure: null,
    ...more,
  };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('FloatingFView start', () => {
  it('sizes the window, sends the first layout, places the F and asks for the snapshot', async () => {
    const { fake, layouts, emitted } = startF();
    await waitFor(() => expect(layouts('place_f_on_pointer_monitor')).toHaveLength(1));
    expect(fake.host.setSize.mock.calls[0]).toEqual([760, 600]);
    const [first] = layouts();
    expect(first!.seq).toBe(1);
    expect(first!.epoch).toMatch(/^[0-9a-z]+-[0-9a-z]+$/);
    expect(first!.popover).toEqual({ x: 376, y: 0, width: 384, height: expect.any(Number) });
    expect(emitted('launcher-snapshot-request')).toEqual([null]);
    expect(screen.getByRole('heading', { name: 'Nothing selected' })).toBeInTheDocument();
    expect(
      screen.getByText('Select files or folders in the file manager, then press Alt+C again.'),
    ).toBeInTheDocument();
    expect(document.body.style.background).toBe('transparent');
  });

  it('takes the material and GPS removal from the settings', async () => {
    startF({ get_settings: { ...settings, fTheme: 'spatial', autoSanitize: true } });
    await waitFor(() =>
      expect(screen.getByRole('group', { name: 'Fenk' })).toHaveAttribute(
        'data-fenk-theme',
        'spatial',
      ),
    );
  });
});

describe('the F gives way to the picker', () => {
  it.each([
    [
      'a refused placement',
      {
        place_f_on_pointer_monitor: new Refused(
          'F placement is restricted to the QuickRoute window',
        ),
      },
    ],
    [
      'a placement fallback',
      { place_f_on_pointer_monitor: { state: 'rectangularFallback', message: 'x' } },
    ],
    [
      'a refused region',
      { apply_f_region: new Refused('F region UI update did not complete: gone') },
    ],
    [
      'a region main-window fallback',
      { apply_f_region: { state: 'mainWindowFallback', message: 'y' } },
    ],
  ])(
    'after %s: region cleared, then 480 x 380, then the picker; nothing sent later',
    async (_name, answers) => {
      const { fake, layouts, emitted, dragDrop } = startF(answers, {
        files: ['/p/a.jpg'],
        source: 'context_menu',
      });
      await waitFor(() => expect(screen.getByText('picker')).toBeInTheDocument());
      await waitFor(() => expect(fake.commands()).toContain('describe_paths'));
      await act(async () => {});
      // The picker answers its own keys; the F's would send the selection a second time.
      fireEvent.keyDown(window, { key: '1' });
      fireEvent.keyUp(window, { key: 'Escape' });
      fireEvent.keyUp(window, { key: 'Escape' });
      await act(async () => {});
      expect(emitted('quick-route-selected')).toEqual([]);
      expect(emitted('quick-route-dismissed')).toEqual([]);
      const commands = fake.commands();
      const cleared = commands.indexOf('clear_f_region');
      expect(cleared).toBeGreaterThan(-1);
      // The rectangle comes after the region is gone.
      const sizes = fake.host.setSize.mock.calls;
      expect(sizes.at(-1)).toEqual([480, 380]);
      expect(fake.host.setSize.mock.invocationCallOrder.at(-1)).toBeGreaterThan(
        fake.host.invoke.mock.invocationCallOrder[cleared]!,
      );
      const sent = layouts().length;
      const asked = fake.commands().length;
      act(() => fake.raise('f-panel-side', 'left'));
      act(() => fake.raise('quick-route-refresh', { files: ['/a.jpg'], source: 'hotkey' }));
      await act(async () => fake.focus(true));
      dragDrop({ type: 'drop', paths: ['/d/x.txt'] });
      await new Promise((r) => setTimeout(r, 20));
      expect(layouts()).toHaveLength(sent);
      // The picker (a stand-in here) reads the routes and destinations from now on; the F no
      // longer reads the settings, the history or the folders, nor takes the drops.
      expect(fake.commands().slice(asked)).toEqual([]);
    },
  );
});

describe('routes', () => {
  it('a route with files opens Destinations; the same files on focus change nothing', async () => {
    const { fake, layouts } = startF(
      {},
      { files: ['/p/a.JPG', '/p/b.jpg'], source: 'context_menu' },
    );
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Destinations' })).toHaveAttribute(
        'aria-pressed',
        'true',
      ),
    );
    expect(screen.getByText('2 files')).toBeInTheDocument();
    expect(screen.getByText('.jpg')).toBeInTheDocument();
    await act(async () => fake.focus(true));
    await act(async () => {});
    expect(layouts('place_f_on_pointer_monitor')).toHaveLength(1);

    fake.answers.get_pending_route = { files: ['/p/c.png'], source: 'hotkey' };
    fireEvent.click(screen.getByRole('button', { name: 'Destinations' }));
    await act(async () => fake.focus(true));
    await waitFor(() => expect(layouts('place_f_on_pointer_monitor')).toHaveLength(2));
    expect(screen.getByText('1 file')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Destinations' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
  });

  it('a folder chosen after a new hand-over took over is sent with the new files and switches', async () => {
    const { fake, emitted } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    let choose: (path: string) => void = () => {};
    fake.host.openDialog.mockImplementationOnce(() => new Promise((resolve) => (choose = resolve)));
    fireEvent.click(await screen.findByRole('switch', { name: /Verify delivery/ }));
    fireEvent.click(screen.getByRole('button', { name: /Choose folder/ }));
    await act(async () =>
      fake.raise('quick-route-refresh', { files: ['/q/b.png'], source: 'hotkey' }),
    );
    await act(async () => choose('/data/Chosen'));
    await waitFor(() => expect(fake.commands()).toContain('hide_quick_route'));
    expect(emitted('quick-route-selected')).toEqual([
      {
        destination: '/data/Chosen',
        files: ['/q/b.png'],
        options: { privacyGuard: false, symlinkMode: false },
      },
    ]);
  });

  it('a chosen folder whose name ends in a blank is sent as chosen', async () => {
    const { fake, emitted } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    fake.host.openDialog.mockResolvedValueOnce('/data/Backup ');
    fireEvent.click(await screen.findByRole('button', { name: /Choose folder/ }));
    await waitFor(() => expect(fake.commands()).toContain('hide_quick_route'));
    expect(emitted('quick-route-selected')).toEqual([
      expect.objectContaining({ destination: '/data/Backup ' }),
    ]);
  });

  it('a hotkey notice outlives an empty route for 5 seconds', async () => {
    const { fake } = startF();
    await screen.findByRole('heading', { name: 'Nothing selected' });
    const message = 'Alt+C was held down. Press Alt+C once and let go.';
    const now = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    act(() => fake.raise('hotkey-no-selection', { reason: 'chordNotReleased', message }));
    await act(async () => fake.raise('quick-route-refresh', { files: [], source: 'hotkey' }));
    expect(screen.getByRole('status')).toHaveTextContent(message);
    now.mockReturnValue(1_005_001);
    await act(async () => fake.raise('quick-route-refresh', { files: [], source: 'hotkey' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByText(/then press Alt\+C again/)).toBeInTheDocument();
  });

  it('files dropped onto the F become the route without moving it; pathless items leave a notice', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { dragDrop, layouts } = startF();
    await waitFor(() => expect(layouts('place_f_on_pointer_monitor')).toHaveLength(1));
    dragDrop({ type: 'enter', paths: [] });
    expect(screen.getByText("Can't drop")).toBeInTheDocument();
    dragDrop({ type: 'leave' });
    expect(screen.getByRole('alert')).toHaveTextContent(DROP_NOTICE);
    act(() => vi.advanceTimersByTime(8_000));
    expect(screen.queryByRole('alert')).toBeNull();

    dragDrop({ type: 'enter', paths: ['/d/x.txt'] });
    expect(screen.getByText('Drop')).toBeInTheDocument();
    dragDrop({ type: 'drop', paths: ['/d/x.txt'] });
    await waitFor(() => expect(screen.getByText('1 file')).toBeInTheDocument());
    expect(layouts('place_f_on_pointer_monitor')).toHaveLength(1);
  });
});

describe('keys', () => {
  it('digits send the selection to a usable destination once; Escape closes, then dismisses', async () => {
    const { fake, emitted } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    await waitFor(() => expect(fake.commands()).toContain('describe_paths'));
    await act(async () => {});
    fireEvent.keyDown(window, { key: '2' }); // missing folder
    fireEvent.keyDown(window, { key: '3' }); // no such destination
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    expect(emitted('quick-route-selected')).toEqual([]);
    fireEvent.keyDown(window, { key: '1' });
    fireEvent.keyDown(window, { key: '1' });
    await waitFor(() => expect(fake.commands()).toContain('hide_quick_route'));
    expect(emitted('quick-route-selected')).toEqual([
      {
        destination: '/data/One',
        files: ['/p/a.jpg'],
        options: { privacyGuard: false, symlinkMode: false },
      },
    ]);

    fireEvent.keyUp(window, { key: 'Escape' });
    expect(screen.getByRole('button', { name: 'Destinations' })).toHaveAttribute(
      'aria-pressed',
      'false',
    );
    fireEvent.keyUp(window, { key: 'Escape' });
    await waitFor(() => expect(emitted('quick-route-dismissed')).toEqual([null]));
  });

  it('digits typed into the workflow form stay there; running the workflow sends its id', async () => {
    const workflow = {
      id: '17-0',
      name: 'Prints',
      destination: '/data/Prints',
      verifiedDelivery: false,
    };
    const { emitted } = startF(
      { list_saved_workflows: [workflow] },
      { files: ['/p/a.jpg'], source: 'context_menu' },
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Edit Prints' }));
    // Typed where the focus is, as the user types.
    for (const field of [
      screen.getByRole('textbox', { name: 'Workflow name' }),
      screen.getByRole('checkbox', { name: 'Verify delivery' }),
    ]) {
      act(() => field.focus());
      fireEvent.keyDown(field, { key: '1' });
    }
    await act(async () => {});
    expect(emitted('quick-route-selected')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: /^Run Prints/ }));
    await waitFor(() => expect(emitted('quick-route-selected')).toHaveLength(1));
    expect(emitted('quick-route-selected')[0]).toEqual({
      destination: '/data/Prints',
      files: ['/p/a.jpg'],
      options: { privacyGuard: false, symlinkMode: false, workflowId: '17-0' },
    });
  });

  it('with the chooser open Escape closes it first, even with the focus in the panel', async () => {
    const { emitted } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    await screen.findByRole('region', { name: 'Destinations' });
    const panelHeading = screen.getByRole('heading', { name: 'Destinations' });
    panelHeading.tabIndex = -1;
    act(() => panelHeading.focus());
    fireEvent.keyDown(panelHeading, { key: 't', altKey: true });
    expect(screen.getByRole('group', { name: 'F material' })).toBeInTheDocument();
    fireEvent.keyUp(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('group', { name: 'F material' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Destinations' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    fireEvent.keyUp(document.activeElement!, { key: 'Escape' });
    fireEvent.keyUp(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(emitted('quick-route-dismissed')).toEqual([null]));
  });
});

describe('the window hides only once the selection went out', () => {
  /** Starts the F with one file and holds its next send until the test lets it go. */
  async function sendHeld() {
    const started = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    let release: { resolve: () => void; reject: (refusal: unknown) => void } | undefined;
    started.fake.host.emit.mockImplementationOnce(
      () => new Promise<void>((resolve, reject) => (release = { resolve, reject })),
    );
    await waitFor(() => expect(started.fake.commands()).toContain('describe_paths'));
    await act(async () => {});
    fireEvent.keyDown(window, { key: '1' });
    expect(started.emitted('quick-route-selected')).toHaveLength(1);
    return { ...started, release: release! };
  }

  it('a refused send (a selection past the bridge limit) leaves the F in view', async () => {
    const { fake, release } = await sendHeld();
    await act(async () => release.reject('a message of 18874368 bytes is over the limit'));
    await new Promise((r) => setTimeout(r, 20));
    expect(fake.commands()).not.toContain('hide_quick_route');
    expect(screen.getByText('1 file')).toBeInTheDocument();
  });

  it('a newer route shown while the send was on its way stays in view', async () => {
    const { fake, release } = await sendHeld();
    await act(async () =>
      fake.raise('quick-route-refresh', { files: ['/q/b.png', '/q/c.png'], source: 'hotkey' }),
    );
    await act(async () => release.resolve());
    await new Promise((r) => setTimeout(r, 20));
    expect(fake.commands()).not.toContain('hide_quick_route');
    expect(screen.getByText('2 files')).toBeInTheDocument();
  });
});

describe('events and choices', () => {
  it('the panel side moves the F; other payloads are ignored', async () => {
    const { fake, layouts } = startF();
    await waitFor(() => expect(layouts().length).toBeGreaterThan(0));
    const before = layouts().length;
    act(() => fake.raise('f-panel-side', 'up'));
    expect(layouts()).toHaveLength(before);
    act(() => fake.raise('f-panel-side', 'left'));
    await waitFor(() => expect(layouts().at(-1)!.x[0]).toEqual({ x: 400, y: 0 }));
    expect(layouts().at(-1)!.popover!.x).toBe(0);
  });

  it('a chosen material is shown at once and saved; the native announcement wins later', async () => {
    const { fake, argsOf } = startF({ set_f_theme: new Refused('Unknown F material: x') });
    const f = await screen.findByRole('group', { name: 'Fenk' });
    fireEvent.click(screen.getByRole('button', { name: /Next material: Sapphire Glass/ }));
    expect(f).toHaveAttribute('data-fenk-theme', 'glass');
    expect(argsOf('set_f_theme')).toEqual([{ theme: 'glass' }]);
    act(() => fake.raise('f-theme-changed', 'nonsense'));
    expect(f).toHaveAttribute('data-fenk-theme', 'glass');
    act(() => fake.raise('f-theme-changed', 'spatial'));
    expect(f).toHaveAttribute('data-fenk-theme', 'spatial');
  });

  it('opening the chooser adds its box to the layout and closing removes it', async () => {
    const { layouts } = startF();
    await waitFor(() => expect(layouts().length).toBeGreaterThan(0));
    fireEvent.keyDown(window, { key: 't', altKey: true });
    await waitFor(() => expect(layouts().at(-1)!.themePill).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Spatial Silver' }));
    await waitFor(() => expect(layouts().at(-1)!.themePill).toBeNull());
  });

  it('a failed copy shows its notice in Transfer until dismissed, and again for the next copy', async () => {
    const { fake } = startF();
    await screen.findByRole('group', { name: 'Fenk' });
    const failed = (copyKey: number) => ({
      ...snapshot(copyKey),
      status: 'error',
      percent: 40,
      failure: {
        kind: 'disk',
        title: 'The disk is full',
        message: 'No room left.',
        nextStep: 'Free some space.',
      },
    });
    act(() => fake.raise('launcher-snapshot', failed(3)));
    act(() => fake.raise('f-open-section', 'transfer'));
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent('The disk is fullNo room left.Free some space.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => fake.raise('launcher-snapshot', { copyKey: 'x', status: 'error' }));
    act(() => fake.raise('launcher-snapshot', failed(3)));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => fake.raise('launcher-snapshot', failed(4)));
    expect(screen.getByRole('alert')).toHaveTextContent('The disk is full');
  });

  it('Privacy asks for the antivirus state each time it opens', async () => {
    const { argsOf } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    const privacy = await screen.findByRole('button', { name: 'Privacy' });
    fireEvent.click(privacy);
    fireEvent.click(privacy);
    fireEvent.click(privacy);
    await waitFor(() => expect(argsOf('get_antivirus_status')).toHaveLength(2));
  });

  it.each([
    ['clear', 'clear'],
    ['threatFound', 'danger'],
    ['partial', 'warning'],
    ['unanswered', 'ready'],
  ])(
    'a %s check of the selection gives the companion %s eyes, for these files only',
    async (status, eyes) => {
      const { fake, argsOf } = startF(
        {
          get_antivirus_status: { state: 'protected', label: 'ClamAV' },
          check_selection_with_antivirus: { status, reason: 'Checked.', provider: 'ClamAV' },
        },
        { files: ['/p/a.jpg'], source: 'context_menu' },
      );
      const companion = () => document.querySelector('[data-eyes]');
      fireEvent.click(await screen.findByRole('button', { name: 'Privacy' }));
      fireEvent.click(
        await screen.findByRole('button', { name: 'Check with installed antivirus' }),
      );
      await waitFor(() => expect(companion()).toHaveAttribute('data-eyes', eyes));
      expect(argsOf('check_selection_with_antivirus')).toEqual([{ paths: ['/p/a.jpg'] }]);
      await act(() => fake.raise('quick-route-refresh', { files: ['/p/b.jpg'], source: 'hotkey' }));
      await waitFor(() => expect(companion()).toHaveAttribute('data-eyes', 'ready'));
    },
  );

  it('only the stored check takes its answer: one of earlier files cannot overwrite a later check', async () => {
    const answers: ((scan: unknown) => void)[] = [];
    const { fake, argsOf } = startF(
      {
        get_antivirus_status: { state: 'protected', label: 'ClamAV' },
        check_selection_with_antivirus: () => new Promise((resolve) => answers.push(resolve)),
      },
      { files: ['/p/a.jpg'], source: 'context_menu' },
    );
    const checkButton = () =>
      screen.findByRole('button', { name: 'Check with installed antivirus' });
    fireEvent.click(await screen.findByRole('button', { name: 'Privacy' }));
    fireEvent.click(await checkButton());
    await act(async () =>
      fake.raise('quick-route-refresh', { files: ['/q/b.png'], source: 'hotkey' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Privacy' }));
    // The first check still runs: this one waits for it.
    fireEvent.click(await checkButton());
    expect(argsOf('check_selection_with_antivirus')).toHaveLength(1);
    await act(async () => answers[0]!({ status: 'clear', reason: 'A is fine.' }));
    fireEvent.click(await checkButton());
    await act(async () => answers[1]!({ status: 'threatFound', reason: 'B is not.' }));
    expect(argsOf('check_selection_with_antivirus')).toEqual([
      { paths: ['/p/a.jpg'] },
      { paths: ['/q/b.png'] },
    ]);
    expect(screen.getByText('Threat reported')).toBeInTheDocument();
    expect(document.querySelector('[data-eyes]')).toHaveAttribute('data-eyes', 'danger');
  });

  it('the sections drive the copy: GPS removal from Privacy, the folder from Destinations', async () => {
    const { emitted } = startF({}, { files: ['/p/a.jpg'], source: 'context_menu' });
    fireEvent.click(await screen.findByRole('button', { name: 'Privacy' }));
    fireEvent.click(screen.getByRole('switch', { name: /Remove GPS location/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Destinations' }));
    const row = await waitFor(() => {
      const found = document.querySelector<HTMLButtonElement>('[data-dock-path="/data/One"]');
      expect(found).not.toBeNull();
      expect(found!.disabled).toBe(false);
      return found!;
    });
    fireEvent.click(row);
    await waitFor(() =>
      expect(emitted('quick-route-selected')).toEqual([
        {
          destination: '/data/One',
          files: ['/p/a.jpg'],
          options: { privacyGuard: true, symlinkMode: false },
        },
      ]),
    );
  });

  it('Receipts keeps its Retrying… mark until the main window drops the retry it took up', async () => {
    const entry = failedCopyEntry(Math.floor(Date.now() / 1000));
    const id = String(entry.id);
    const { fake } = startF({ get_transfer_history: [entry] });
    await screen.findByRole('group', { name: 'Fenk' });
    const idle = snapshot(1, { status: 'idle', retryingTransferId: null });
    act(() => fake.raise('launcher-snapshot', idle));
    fireEvent.click(screen.getByRole('button', { name: 'Receipts' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Retry 1 failed' }));
    await screen.findByRole('button', { name: 'Retrying…' });
    act(() => fake.raise('launcher-snapshot', idle));
    act(() => fake.raise('launcher-snapshot', { ...idle, retryingTransferId: id }));
    expect(screen.getByRole('button', { name: 'Retrying…' })).toBeDisabled();
    act(() => fake.raise('launcher-snapshot', idle));
    await screen.findByRole('button', { name: 'Retry 1 failed' });
  });

  it("Transfer's View all files opens Receipts", async () => {
    const { fake } = startF();
    await screen.findByRole('group', { name: 'Fenk' });
    act(() => fake.raise('launcher-snapshot', snapshot(2)));
    act(() => fake.raise('f-open-section', 'transfer'));
    fireEvent.click(screen.getByText('View all files'));
    expect(screen.getByRole('button', { name: 'Receipts' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
  });

  it('a drag of the F past 5 pixels starts a window move and swallows the click', async () => {
    const { fake, argsOf } = startF();
    const arm = await screen.findByRole('button', { name: 'Receipts' });
    const pointer = (type: string, x: number, extra: object = {}) =>
      fireEvent(
        arm,
        Object.assign(
          new MouseEvent(type, {
            bubbles: true,
            cancelable: true,
            screenX: x,
            screenY: 100,
            button: 0,
            buttons: 1,
            ...extra,
          }),
          { pointerId: 1, isPrimary: true },
        ),
      );
    pointer('pointerdown', 100);
    pointer('pointermove', 104);
    pointer('pointerup', 104);
    fireEvent.click(arm, { detail: 1 });
    expect(arm).toHaveAttribute('aria-pressed', 'true');
    expect(fake.host.startDragging).not.toHaveBeenCalled();

    pointer('pointerdown', 100);
    pointer('pointermove', 105);
    expect(fake.host.startDragging).toHaveBeenCalledTimes(1);
    expect(argsOf('begin_f_drag')).toHaveLength(1);
    fireEvent.click(arm, { detail: 1 });
    expect(arm).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(arm, { detail: 0 });
    expect(arm).toHaveAttribute('aria-pressed', 'false');
  });
});
