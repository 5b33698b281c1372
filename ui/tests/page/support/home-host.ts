// A desktop host for the main window's Home in page tests: a small file system, stored settings and
// history that the page's own writes change, drives, and a copy engine the test drives event by
// event. copy_files answers only when the test ends the copy, as the real command does.
import type { Answer, MockHost } from './mock-host';
import { Refusal } from './mock-host';

export interface CopyArgs {
  sources: string[];
  destination: string;
  symlinkMode: boolean;
  privacyGuard: boolean;
  retryBatchId: string | null;
}

export interface EngineCopy {
  args: CopyArgs;
  /** copy_files answers: null for a completed copy, or the refusal's text. */
  finish(refusal?: string): void;
}

export interface HomeFile {
  isDir?: boolean;
  size?: number;
}

export const GIB = 1024 ** 3;

export const VOLUMES = [
  { root: '/', label: '', kind: 'fixed', totalBytes: 200 * GIB, freeBytes: 120 * GIB },
  {
    root: '/media/ana/BACKUP',
    label: 'BACKUP',
    kind: 'removable',
    totalBytes: 64 * GIB,
    freeBytes: 9 * GIB,
  },
];

export const FILES: Record<string, HomeFile> = {
  '/home/ana/Photos': { isDir: true },
  '/home/ana/report.pdf': { size: 2_400_000 },
  '/home/ana/notes.txt': { size: 1536 },
  '/home/ana/IMG_0412.jpg': { size: 4_800_000 },
  '/home/ana/IMG_0413.jpg': { size: 5_100_000 },
  '/media/ana/BACKUP/Photos': { isDir: true },
  '/home/ana/Documents': { isDir: true },
  '/home/ana/Archive': { isDir: true },
  '/home/ana/Documents/Taxes': { isDir: true },
};

export interface HomeHostOptions {
  settings?: Record<string, unknown>;
  history?: unknown[];
  volumes?: unknown[];
  files?: Record<string, HomeFile>;
  dialog?: (options: unknown) => unknown;
}

const MAX_SPEED_CAP = 4_294_967_295;
const SETTINGS_FLAGS = [
  'autoSanitize',
  'runOnStartup',
  'notificationSounds',
  'keepAwake',
  'preAllocate',
  'contextMenuEnabled',
  'globalHotkeyEnabled',
  'floatingFEnabled',
];

/** Why save_settings refuses a record before writing anything, as the program does; null when
 * the record decodes. */
function settingsRefusal(record: Record<string, unknown>): string | null {
  const prefix = 'invalid args `settings` for command `save_settings`: ';
  for (const key of ['conflictStrategy', 'speedCapMbps', ...SETTINGS_FLAGS.slice(0, 3)]) {
    if (!(key in record)) return `${prefix}missing field \`${key}\``;
  }
  const cap = record.speedCapMbps;
  if (typeof cap !== 'number' || !Number.isInteger(cap) || cap < 0 || cap > MAX_SPEED_CAP) {
    return `${prefix}invalid value: ${String(cap)}, expected u32`;
  }
  const notFlag = SETTINGS_FLAGS.find((key) => key in record && typeof record[key] !== 'boolean');
  return notFlag === undefined
    ? null
    : `${prefix}invalid type for \`${notFlag}\`, expected a boolean`;
}

/** The answers of a host that Home can run against, and the copies it was asked for. */
export function homeHost(options: HomeHostOptions = {}) {
  // get_settings answers every key of the record, in the program's order.
  let settings: Record<string, unknown> = {
    conflictStrategy: 'prompt',
    speedCapMbps: 0,
    autoSanitize: false,
    runOnStartup: false,
    notificationSounds: true,
    keepAwake: false,
    completionAction: 'nothing',
    preAllocate: false,
    contextMenuEnabled: false,
    globalHotkeyEnabled: false,
    pinnedDestinations: ['/media/ana/BACKUP/Photos'],
    routingRules: [],
    fTheme: 'titanium',
    floatingFEnabled: false,
    ...options.settings,
  };
  const history: unknown[] = [...(options.history ?? [])];
  const files = { ...FILES, ...options.files };
  const copies: EngineCopy[] = [];

  const answers: Record<string, Answer> = {
    get_settings: () => structuredClone(settings),
    save_settings: (args: unknown) => {
      const record = (args as { settings: Record<string, unknown> }).settings;
      const refusal = settingsRefusal(record);
      if (refusal) return new Refusal(refusal);
      settings = record;
      return null;
    },
    get_transfer_history: () => structuredClone(history),
    append_transfer_history: (args: unknown) => {
      history.push((args as { entry: unknown }).entry);
      return null;
    },
    list_volumes: options.volumes ?? VOLUMES,
    describe_paths: (args: unknown) =>
      (args as { paths: string[] }).paths.map((path) => {
        const file = files[path];
        return file
          ? {
              path,
              exists: true,
              isDir: file.isDir ?? false,
              size: file.isDir ? null : (file.size ?? 0),
              state: 'ok',
            }
          : { path, exists: false, isDir: false, size: null, state: 'missing' };
      }),
    copy_files: (args: unknown) =>
      new Promise((resolve) =>
        copies.push({
          args: args as CopyArgs,
          finish: (refusal) => resolve(refusal === undefined ? null : new Refusal(refusal)),
        }),
      ),
    pause_transfer: null,
    resume_transfer: null,
    cancel_transfer: null,
    resolve_conflict: null,
    set_keep_awake: null,
    update_tray_tooltip: null,
    end_vt_authorization: null,
    open_destination_folder: null,
    record_hotkey_diagnostic: null,
  };
  return {
    answers,
    copies,
    history,
    settings: () => settings,
  };
}

/** The engine's question about IMG_0412.jpg, first of its copy, already in the destination. */
export function photoConflict(transferId = '7') {
  return {
    transferId,
    conflictToken: '1',
    fileName: 'IMG_0412.jpg',
    fileIndex: 0,
    srcSize: 4_800_000,
    srcModifiedEpoch: 1_717_000_000,
    dstSize: 4_100_000,
    dstModifiedEpoch: 1_716_000_000,
  };
}

/** The engine's events of one copy, sent to the main window. */
export function engine(host: MockHost) {
  const send = (event: string, payload: unknown) => host.inject('main', event, payload);
  return {
    started: (transferId: string, files: { name: string; size: number }[]) =>
      send('transfer-started', {
        transferId,
        totalFiles: files.length,
        totalBytes: files.reduce((sum, file) => sum + file.size, 0),
        skippedSystemFiles: 0,
        completionMode: 'no_flush',
        files: files.map((file, index) => ({ ...file, index })),
      }),
    progress: (payload: Record<string, unknown>) => send('transfer-progress', payload),
    outcomes: (transferId: string, outcomes: Record<string, unknown>[]) =>
      send('transfer-file-outcomes', { transferId, outcomes }),
    conflict: (payload: Record<string, unknown>) => send('transfer-conflict', payload),
    complete: (payload: Record<string, unknown>) => send('transfer-complete', payload),
    cancelled: (payload: Record<string, unknown>) => send('transfer-cancelled', payload),
    error: (payload: Record<string, unknown>) => send('transfer-error', payload),
  };
}
