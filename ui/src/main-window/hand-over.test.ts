import { describe, expect, it, vi } from 'vitest';
import type { RoutingRule } from '../transfer/extension-routing';
import { createHandOver, type HandOverDeps } from './hand-over';

const RULES: RoutingRule[] = [
  { extension: 'jpg', destination: '/home/ana/Pictures' },
  { extension: '.PNG', destination: '/home/ana/Pictures' },
];

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

function setup(
  options: {
    busy?: boolean;
    rules?: RoutingRule[] | 'refused';
    pending?: unknown;
    showQuickRoute?: 'refused';
    /** Home's choices still wait for the stored settings until the test seeds them. */
    unseeded?: boolean;
  } = {},
) {
  let seed = () => {};
  const seeded = options.unseeded
    ? new Promise<void>((resolve) => (seed = resolve))
    : Promise.resolve();
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const answers: Record<string, () => Promise<unknown>> = {
    take_pending_send_to_fenk: async () => options.pending ?? null,
    show_quick_route: async () => {
      if (options.showQuickRoute) throw 'The window is gone.';
      return null;
    },
  };
  const deps = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return answers[command]?.() ?? null;
    }),
    readRoutingRules: vi.fn(async () => {
      if (options.rules === 'refused') throw 'no settings';
      return options.rules ?? RULES;
    }),
    status: () => (options.busy ? 'running' : 'complete'),
    isBusy: () => options.busy ?? false,
    choicesSeeded: () => seeded,
    copyRouted: vi.fn(),
    stageFiles: vi.fn(),
    selectHome: vi.fn(),
    log: vi.fn(),
  } satisfies HandOverDeps;
  const handOver = createHandOver(deps as HandOverDeps);
  const named = (command: string) => calls.filter(([name]) => name === command).map(([, a]) => a);
  return { deps, handOver, calls, named, seed };
}

describe('a hand-over from the file manager', () => {
  it.each([
    [
      'three files whose rules name one folder start there',
      ['/d/a.jpg', '/d/b.JPG', '/d/c.png'],
      '/home/ana/Pictures',
    ],
    ['one file without a rule sends all to the quick route', ['/d/a.jpg', '/d/b.pdf'], null],
    ['a file without an extension sends all to the quick route', ['/d/a.jpg', '/d/Makefile'], null],
  ])('%s', async (_name, files, routed) => {
    const t = setup();
    t.handOver.receive({ files, source: 'context_menu' });
    await settle();
    if (routed) {
      expect(t.deps.copyRouted).toHaveBeenCalledWith(files, routed, 'context_menu');
      expect(t.named('show_quick_route')).toEqual([]);
    } else {
      expect(t.deps.copyRouted).not.toHaveBeenCalled();
      expect(t.named('show_quick_route')).toEqual([{ files, source: 'context_menu' }]);
    }
  });

  it('claims a batch of the path collector by its generation and routes what it answers', async () => {
    const t = setup({ pending: { files: ['/d/x.pdf'], source: 'context_menu', generation: 4 } });
    t.handOver.receive({ files: [], source: 'context_menu', generation: 4 });
    await settle();
    expect(t.named('take_pending_send_to_fenk')).toEqual([{ generation: 4 }]);
    expect(t.named('show_quick_route')).toEqual([{ files: ['/d/x.pdf'], source: 'context_menu' }]);
    expect(t.named('record_hotkey_diagnostic')).toEqual([]);
  });

  it("starts a routed batch only once Home's choices hold the stored settings", async () => {
    const t = setup({ unseeded: true });
    t.handOver.receive({ files: ['/d/a.jpg'], source: 'context_menu' });
    await settle();
    expect(t.deps.copyRouted).not.toHaveBeenCalled();
    t.seed();
    await settle();
    expect(t.deps.copyRouted).toHaveBeenCalledWith(
      ['/d/a.jpg'],
      '/home/ana/Pictures',
      'context_menu',
    );
  });

  it('routes only the later of two batches, also when the earlier was already claimed', async () => {
    const t = setup({ pending: { files: ['/d/x.pdf'], source: 'context_menu', generation: 1 } });
    t.handOver.receive({ files: [], source: 'context_menu', generation: 1 });
    t.handOver.receive({ files: ['/d/y.pdf'], source: 'hotkey' });
    await settle();
    expect(t.named('show_quick_route')).toEqual([{ files: ['/d/y.pdf'], source: 'hotkey' }]);
  });

  it('logs a refused claim and does nothing else', async () => {
    const t = setup();
    t.deps.invoke.mockImplementationOnce(async () => {
      throw 'store locked';
    });
    t.handOver.receive({ files: [], source: 'context_menu', generation: 2 });
    await settle();
    expect(t.deps.log).toHaveBeenCalledWith(
      'Could not claim pending context-menu route',
      'store locked',
    );
    expect(t.named('show_quick_route')).toEqual([]);
  });

  it('writes the hotkey diagnostics of each step', async () => {
    const busy = setup({ busy: true });
    busy.handOver.receive({ files: ['/d/a.jpg'], source: 'hotkey' });
    await settle();
    expect(busy.named('record_hotkey_diagnostic')).toEqual([
      { stage: 'renderer_event', detail: 'send-to-fenk listener received; path_count=1' },
      { stage: 'renderer_route', detail: 'active_transfer=running; auto_route=true; queued' },
    ]);

    const idle = setup({ showQuickRoute: 'refused', rules: 'refused' });
    idle.handOver.receive({ files: ['/d/a.jpg', '/d/b.jpg'], source: 'hotkey' });
    await settle();
    expect(idle.named('record_hotkey_diagnostic').map((line) => line?.detail)).toEqual([
      'send-to-fenk listener received; path_count=2',
      'auto_route=false; invoking show_quick_route; path_count=2',
      'show_quick_route failed: The window is gone.',
    ]);
  });

  it('stages the files and shows Home when the quick route cannot open', async () => {
    const t = setup({ showQuickRoute: 'refused' });
    t.handOver.receive({ files: ['/d/a.pdf'], source: 'context_menu' });
    await settle();
    expect(t.deps.stageFiles).toHaveBeenCalledWith(['/d/a.pdf']);
    expect(t.deps.selectHome).toHaveBeenCalled();
    expect(t.named('show_main_window')).toHaveLength(1);
  });

  it('picks up a batch that waited for the page, unless an event came first', async () => {
    const waiting = { files: ['/d/a.pdf'], source: 'context_menu', generation: 9 };
    const t = setup({ pending: waiting });
    t.handOver.claimWaiting();
    await settle();
    expect(t.named('take_pending_send_to_fenk')).toEqual([{ generation: null }]);
    expect(t.named('show_quick_route')).toHaveLength(1);

    const late = setup({ pending: waiting });
    late.handOver.receive({ files: ['/d/b.pdf'], source: 'hotkey' });
    late.handOver.claimWaiting();
    await settle();
    expect(late.named('take_pending_send_to_fenk')).toEqual([]);
  });

  it("routes a batch the page's first claim took just as that batch's own event arrived", async () => {
    const batch = { files: ['/d/a.pdf'], source: 'context_menu', generation: 1 };
    let stored: unknown = batch;
    const t = setup();
    t.deps.invoke.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
      t.calls.push([command, args]);
      if (command !== 'take_pending_send_to_fenk') return null;
      const taken = stored;
      stored = null;
      return taken;
    });
    t.handOver.claimWaiting(); // takes the batch...
    t.handOver.receive(batch); // ...whose event comes before that answer
    await settle();
    expect(t.named('take_pending_send_to_fenk')).toEqual([{ generation: null }, { generation: 1 }]);
    expect(t.named('show_quick_route')).toEqual([{ files: ['/d/a.pdf'], source: 'context_menu' }]);
  });

  it('acts no more once the page has ended', async () => {
    const t = setup();
    t.handOver.receive({ files: ['/d/a.jpg'], source: 'context_menu' });
    t.handOver.stop();
    await settle();
    expect(t.deps.copyRouted).not.toHaveBeenCalled();
  });
});
