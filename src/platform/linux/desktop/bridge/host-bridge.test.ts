import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DELIVER_KEY,
  HOST_KEY,
  UNLOADED,
  UNREADABLE_REPLY,
  createFenkHost,
  installFenkHost,
  type BridgeScope,
  type Delivery,
} from './host-bridge';

type Listener = (event: any) => void;

class FakeScope implements BridgeScope {
  listeners = new Map<string, Listener[]>();
  addEventListener(type: string, listener: Listener): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  fire(type: string, event: unknown = {}): void {
    for (const listener of this.listeners.get(type) ?? []) listener(event);
  }
}

/** A host that answers every message from a table and records what it was sent. */
function fakeHost(answer: (message: any) => unknown = () => JSON.stringify({ ok: true, value: null })) {
  const sent: any[] = [];
  const post = (text: string) => {
    const message = JSON.parse(text);
    sent.push(message);
    return Promise.resolve(answer(message));
  };
  return { sent, post };
}

const config = { label: 'quick-route', platform: 'linux' };

test('invoke sends the command with its arguments and resolves with the answer', async () => {
  const { sent, post } = fakeHost(() => JSON.stringify({ ok: true, value: { mode: 'full' } }));
  const { host } = createFenkHost(config, post);
  assert.deepEqual(await host.invoke('get_presentation', { a: 1 }), { mode: 'full' });
  assert.deepEqual(sent, [{ op: 'invoke', command: 'get_presentation', args: { a: 1 } }]);
});

test('a refusal rejects with its text or its ActionError object, unchanged', async () => {
  const refusals = ['Command nope not found', { kind: 'unavailable', message: 'The folder is gone.' }];
  for (const refusal of refusals) {
    const { post } = fakeHost(() => JSON.stringify({ ok: false, error: refusal }));
    const { host } = createFenkHost(config, post);
    await assert.rejects(host.invoke('nope', {}), (error: unknown) => {
      assert.deepEqual(error, refusal);
      return true;
    });
  }
});

test('replies that cannot be read and failing sends are refusals, not hangs', async () => {
  const cases: Array<[string, (message: string) => unknown]> = [
    ['not JSON', () => Promise.resolve('{')],
    ['no envelope', () => Promise.resolve('[1]')],
    ['the send throws', () => {
      throw new Error('no handler');
    }],
    ['the send rejects', () => Promise.reject(new Error('refused by the host'))],
  ];
  for (const [name, post] of cases) {
    const { host } = createFenkHost(config, post);
    await assert.rejects(host.invoke('get_settings'), (error: unknown) => {
      assert.equal(typeof error, 'string', name);
      if (name.startsWith('no') || name.startsWith('not')) assert.equal(error, UNREADABLE_REPLY, name);
      return true;
    });
  }
});

test('calls still waiting when the page goes away are refused, and a late answer changes nothing', async () => {
  let answer: (text: string) => void = () => {};
  const post = () => new Promise((resolve) => (answer = resolve));
  const { host, onUnload } = createFenkHost(config, post);
  const call = host.invoke('get_settings');
  onUnload();
  await assert.rejects(call, (error: unknown) => error === UNLOADED);
  answer(JSON.stringify({ ok: true, value: 1 }));
});

test('events reach every listener of their name until it stops; a throwing listener does not stop the others', () => {
  const { host, deliver } = createFenkHost(config, fakeHost().post);
  const heard: unknown[] = [];
  const stop = host.listen('presentation-changed', (payload) => heard.push(['a', payload]));
  host.listen('presentation-changed', () => {
    throw new Error('a broken listener');
  });
  host.listen('presentation-changed', (payload) => heard.push(['b', payload]));
  host.listen('other', (payload) => heard.push(['other', payload]));
  const event: Delivery = { kind: 'event', event: 'presentation-changed', payload: { mode: 'hidden' } };
  deliver(event);
  stop();
  deliver(event);
  assert.deepEqual(heard, [
    ['a', { mode: 'hidden' }],
    ['b', { mode: 'hidden' }],
    ['b', { mode: 'hidden' }],
  ]);
});

test('focus changes and file drags reach their own listeners', () => {
  const { host, deliver } = createFenkHost(config, fakeHost().post);
  const focus: boolean[] = [];
  const drags: unknown[] = [];
  host.onFocusChanged((focused) => focus.push(focused));
  host.onDragDrop((drag) => drags.push(drag));
  deliver({ kind: 'focus', focused: true });
  deliver({ kind: 'dragDrop', drag: { type: 'drop', paths: ['/a b'], position: { x: 3, y: 4 } } });
  assert.deepEqual(focus, [true]);
  assert.deepEqual(drags, [{ type: 'drop', paths: ['/a b'], position: { x: 3, y: 4 } }]);
});

test('window operations and dialogs send their own messages', async () => {
  const { sent, post } = fakeHost((message) =>
    JSON.stringify({ ok: true, value: message.op === 'openDialog' ? ['/x'] : null }),
  );
  const { host } = createFenkHost(config, post);
  await host.minimize();
  await host.toggleMaximize();
  await host.close();
  await host.setSize(480, 120);
  await host.setTheme(null);
  await host.startDragging();
  await host.emit('quick-route-selected', { path: '/d' });
  assert.deepEqual(await host.openDialog({ title: 'Pick', directory: true, multiple: true }), ['/x']);
  await host.stat('/home/u');
  assert.deepEqual(sent, [
    { op: 'minimize' },
    { op: 'toggleMaximize' },
    { op: 'close' },
    { op: 'setSize', width: 480, height: 120 },
    { op: 'setTheme', theme: null },
    { op: 'startDragging' },
    { op: 'emit', event: 'quick-route-selected', payload: { path: '/d' } },
    { op: 'openDialog', options: { title: 'Pick', directory: true, multiple: true } },
    { op: 'stat', path: '/home/u' },
  ]);
});

test('a drag region moves the window once the held pointer has moved, and a double press maximizes only where marked', async () => {
  const { sent, post } = fakeHost();
  const scope = new FakeScope();
  installFenkHost(scope, config, post);
  const region = (mark: string) => ({ getAttribute: (name: string) => (name === 'data-fenk-drag-region' ? mark : null) });
  const titleBar = region('maximize');
  const header = region('');
  const inside = { getAttribute: () => null };
  const press = (target: unknown, detail = 1, button = 0) =>
    scope.fire('mousedown', { button, buttons: button === 0 ? 1 : 2, detail, screenX: 100, screenY: 100, target });
  const move = (dx: number, buttons = 1) =>
    scope.fire('mousemove', { button: 0, buttons, detail: 0, screenX: 100 + dx, screenY: 100, target: null });
  const release = () => scope.fire('mouseup', {});

  // A click and a double click on the title bar: no move, one maximize.
  press(titleBar);
  release();
  press(titleBar, 2);
  release();
  // A press and a small tremble does not move; past the threshold it moves once.
  press(header);
  move(2);
  move(5);
  move(9);
  release();
  // A double press on a header only moves; nothing moves without the mark, the left
  // button or a held button.
  press(header, 2);
  press(header, 1, 2);
  move(9, 2);
  press(inside);
  move(9);
  press(null);
  move(9);
  press(header);
  move(9, 0);
  move(9);
  await Promise.resolve();
  assert.deepEqual(sent, [{ op: 'toggleMaximize' }, { op: 'startDragging' }]);
});

test('presses just after a drag count afresh: a press may move the window again, and only the next one maximizes', async () => {
  const { sent, post } = fakeHost();
  const scope = new FakeScope();
  installFenkHost(scope, config, post);
  const titleBar = { getAttribute: (name: string) => (name === 'data-fenk-drag-region' ? 'maximize' : null) };
  // The toolkit goes on counting presses through a move, since the window took the point
  // pressed along with the pointer.
  const press = (detail: number) =>
    scope.fire('mousedown', { button: 0, buttons: 1, detail, screenX: 100, screenY: 100, target: titleBar });
  const move = () =>
    scope.fire('mousemove', { button: 0, buttons: 1, detail: 0, screenX: 109, screenY: 100, target: null });
  const release = () => scope.fire('mouseup', {});
  const steps: [string, () => void][] = [
    ['a drag', () => (press(1), move(), release())],
    ['a second drag at once', () => (press(2), move(), release())],
    ['a click just after it', () => (press(3), release())],
    ['a second click', () => (press(4), release())],
    ['a double click later', () => (press(1), release(), press(2), release())],
  ];
  const seen: [string, unknown[]][] = [];
  for (const [name, step] of steps) {
    const before = sent.length;
    step();
    await Promise.resolve();
    seen.push([name, sent.slice(before)]);
  }
  assert.deepEqual(seen, [
    ['a drag', [{ op: 'startDragging' }]],
    ['a second drag at once', [{ op: 'startDragging' }]],
    ['a click just after it', []],
    ['a second click', [{ op: 'toggleMaximize' }]],
    ['a double click later', [{ op: 'toggleMaximize' }]],
  ]);
});

test('the installed host object is frozen and cannot be replaced', () => {
  const scope = new FakeScope() as FakeScope & Record<string, unknown>;
  installFenkHost(scope, config, fakeHost().post);
  const host = scope[HOST_KEY] as Record<string, unknown>;
  assert.equal(host.label, 'quick-route');
  assert.equal(host.platform, 'linux');
  assert.ok(Object.isFrozen(host));
  assert.throws(() => {
    'use strict';
    scope[HOST_KEY] = {};
  });
  assert.equal(scope[HOST_KEY], host);
  assert.equal(typeof scope[DELIVER_KEY], 'function');
  assert.deepEqual(Object.keys(scope).includes(HOST_KEY), false);
});
