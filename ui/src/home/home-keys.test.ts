import { afterEach, describe, expect, it } from 'vitest';
import { destinationRoomCheck } from './destination-room-check';
import { historyEntryTitle } from './history-entry-texts';
import { homeKeyAction } from './home-keys';
import { shouldIgnoreShortcut } from './shortcut-guard';

const key = (key: string, ctrlKey = false, shiftKey = false) => ({ key, ctrlKey, shiftKey });

describe('homeKeyAction', () => {
  it.each([
    ['Ctrl+O', key('o', true), null, false, { kind: 'pick-files' }],
    ['Ctrl+Shift+O', key('O', true, true), null, false, { kind: 'pick-folders' }],
    ['Space while running', key(' '), 'running', false, { kind: 'pause' }],
    ['Space while paused', key(' '), 'paused', false, { kind: 'resume' }],
    ['Space during a conflict', key(' '), 'conflict', false, null],
    ['Space with nothing running', key(' '), null, false, null],
    ['3 with files staged', key('3'), null, true, { kind: 'dock', index: 2 }],
    ['3 after a finished copy', key('3'), 'complete', true, { kind: 'dock', index: 2 }],
    ['3 with nothing staged', key('3'), null, false, null],
    ['3 during a running copy', key('3'), 'running', true, null],
    ['3 during a conflict', key('3'), 'conflict', true, null],
    ['0 is no dock', key('0'), null, true, null],
    ['O without Ctrl', key('o'), null, true, null],
  ] as const)('%s', (_name, event, transferState, staged, expected) => {
    expect(homeKeyAction(event, { transferState, staged })).toEqual(expected);
  });
});

describe('shouldIgnoreShortcut', () => {
  afterEach(() => void (document.body.innerHTML = ''));

  function press(targetHtml: string, keyName: string, prevented = false) {
    document.body.innerHTML = targetHtml;
    const target = document.getElementById('t') ?? document.body;
    const event = new KeyboardEvent('keydown', { key: keyName, bubbles: true, cancelable: true });
    if (prevented) event.preventDefault();
    let ignored: boolean | undefined;
    target.addEventListener('keydown', (e) => (ignored = shouldIgnoreShortcut(e)));
    target.dispatchEvent(event);
    return ignored;
  }

  it.each([
    ['a key already handled', '<div id="t"></div>', 'h', true, true],
    ['a modal dialog open', '<div aria-modal="true"></div><div id="t"></div>', 'h', false, true],
    ['typing in a field', '<input id="t">', 'h', false, true],
    ['typing in a list', '<select id="t"></select>', '1', false, true],
    [
      'typing in editable content',
      '<div contenteditable="true"><b id="t">x</b></div>',
      'h',
      false,
      true,
    ],
    ['Space on a button', '<button><span id="t">Go</span></button>', ' ', false, true],
    ['Space on a tab', '<div role="tab" id="t"></div>', ' ', false, true],
    ['another key on a button', '<button id="t">Go</button>', 'h', false, false],
    ['Space on plain text', '<p id="t">x</p>', ' ', false, false],
  ])('%s', (_name, html, keyName, prevented, expected) => {
    expect(press(html, keyName, prevented)).toBe(expected);
  });
});

describe('destinationRoomCheck', () => {
  const GIB = 1024 ** 3;
  const volumes = [
    { root: '/', label: '', kind: 'fixed', totalBytes: 10 * GIB, freeBytes: 5 * GIB },
    { root: '/media/usb', label: 'Stick', kind: 'removable', totalBytes: 4 * GIB, freeBytes: GIB },
  ];

  it('names the shortfall, the free space and the volume', async () => {
    expect(await destinationRoomCheck('/media/usb/in', 3 * GIB, async () => volumes)).toEqual({
      title: 'Needs 2.00 GB more',
      description:
        "/media/usb/in doesn't have room for these files (1.00 GB free on Stick (/media/usb)). Free up space there or choose another folder. Nothing was copied.",
    });
  });

  it.each([
    ['nothing to copy', 0, async () => volumes],
    ['an unknown size', null, async () => volumes],
    ['room enough', GIB, async () => volumes],
    ['volumes that cannot be listed', 3 * GIB, () => Promise.reject('busy')],
  ])('lets the copy go ahead with %s', async (_name, size, list) => {
    expect(await destinationRoomCheck('/media/usb/in', size, list)).toBeNull();
  });
});

describe('historyEntryTitle', () => {
  it.each([
    [1, '/media/usb/Photos', '1 file → Photos'],
    [3, '/', '3 files → /'],
    [1234, '/media/usb/Photos', '1,234 files → Photos'],
  ])('%i files to %s', (totalFiles, destination, title) => {
    expect(historyEntryTitle({ totalFiles, destination })).toBe(title);
  });
});
