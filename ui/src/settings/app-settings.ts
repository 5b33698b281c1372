// The stored settings record as the pages read it: one typed model with the pages' own defaults,
// so every reader (the main window, the docks, the routing rules, the quick-route window, the
// Settings dialog) sees the same values for the same record.

import type { CommandName } from '../host/bridge-names';
import type { RoutingRule } from '../transfer/extension-routing';

export type FMaterial = 'titanium' | 'glass' | 'spatial';
export type CompletionAction = 'nothing' | 'close' | 'sleep' | 'shutdown';

export interface AppSettings {
  /** The stored word as it stands; `readConflictPolicy` turns it into a policy. */
  conflictStrategy: string;
  /** A whole number of MB/s; 0 is no limit. */
  speedCapMbps: number;
  autoSanitize: boolean;
  runOnStartup: boolean;
  notificationSounds: boolean;
  keepAwake: boolean;
  /** The stored word; anything but the four actions does nothing at the end of a copy. */
  completionAction: string;
  preAllocate: boolean;
  contextMenuEnabled: boolean;
  globalHotkeyEnabled: boolean;
  floatingFEnabled: boolean;
  routingRules: RoutingRule[];
  pinnedDestinations: string[];
  /** The floating F's material; the pages have no default of their own for it. */
  fTheme: FMaterial | null;
}

export type SettingsKey = keyof AppSettings;

/** Used until the stored record has been read, and laid under it. */
export const DEFAULT_SETTINGS: AppSettings = {
  conflictStrategy: 'ask',
  speedCapMbps: 0,
  autoSanitize: false,
  runOnStartup: false,
  notificationSounds: true,
  keepAwake: false,
  completionAction: 'nothing',
  preAllocate: false,
  contextMenuEnabled: false,
  globalHotkeyEnabled: false,
  floatingFEnabled: false,
  routingRules: [],
  pinnedDestinations: [],
  fTheme: null,
};

export const F_MATERIALS: readonly FMaterial[] = ['titanium', 'glass', 'spatial'];

export const isSettingsRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const bool = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const text = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

function wholeNumber(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback;
}

function routingRules(value: unknown): RoutingRule[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (rule): rule is RoutingRule =>
      isSettingsRecord(rule) &&
      typeof rule.extension === 'string' &&
      typeof rule.destination === 'string',
  );
}

function paths(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((path) => typeof path === 'string') : [];
}

/** The stored record read key by key over the defaults; a key of the wrong type keeps its
 * default. Null when the answer is not a record at all. */
export function readAppSettings(stored: unknown): AppSettings | null {
  if (!isSettingsRecord(stored)) return null;
  const d = DEFAULT_SETTINGS;
  return {
    conflictStrategy: text(stored.conflictStrategy, d.conflictStrategy),
    speedCapMbps: wholeNumber(stored.speedCapMbps, d.speedCapMbps),
    autoSanitize: bool(stored.autoSanitize, d.autoSanitize),
    runOnStartup: bool(stored.runOnStartup, d.runOnStartup),
    notificationSounds: bool(stored.notificationSounds, d.notificationSounds),
    keepAwake: bool(stored.keepAwake, d.keepAwake),
    completionAction: text(stored.completionAction, d.completionAction),
    preAllocate: bool(stored.preAllocate, d.preAllocate),
    contextMenuEnabled: bool(stored.contextMenuEnabled, d.contextMenuEnabled),
    globalHotkeyEnabled: bool(stored.globalHotkeyEnabled, d.globalHotkeyEnabled),
    floatingFEnabled: bool(stored.floatingFEnabled, d.floatingFEnabled),
    routingRules: routingRules(stored.routingRules),
    pinnedDestinations: paths(stored.pinnedDestinations),
    fTheme: F_MATERIALS.includes(stored.fTheme as FMaterial) ? (stored.fTheme as FMaterial) : null,
  };
}

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export const UNREADABLE_SETTINGS = 'Stored settings could not be read; nothing was saved.';

/** Asks the host for the record; rejects with the refusal, or when the answer is no record. */
export async function loadAppSettings(invoke: Invoke): Promise<AppSettings> {
  const settings = readAppSettings(await invoke('get_settings'));
  if (!settings) throw UNREADABLE_SETTINGS;
  return settings;
}
