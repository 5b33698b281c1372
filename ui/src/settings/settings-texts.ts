// The Settings dialog's categories and the small rules of its fields.
import type { RoutingRule } from '../transfer/extension-routing';

export type SettingsCategoryId = 'appearance' | 'copying' | 'explorer' | 'privacy' | 'about';

export const SETTINGS_CATEGORIES: readonly { id: SettingsCategoryId; label: string }[] = [
  { id: 'appearance', label: 'Appearance' },
  { id: 'copying', label: 'Copying' },
  { id: 'explorer', label: 'File manager & shortcut' },
  { id: 'privacy', label: 'Privacy & safety' },
  { id: 'about', label: 'About' },
];

/** The largest limit the program stores: its limit is an unsigned 32-bit number. */
const MAX_SPEED_LIMIT = 4_294_967_295;

/**
 * The speed-limit field's text as a limit in whole MB/s, as the program stores it (it refuses a
 * fraction, and with it the whole save): a fraction is cut to the whole number below it, empty or
 * below 1 gives 1, above 10000 stays up to the largest limit.
 */
export function speedLimitFromField(text: string): number {
  const value = Math.floor(Number(text));
  if (text.trim() === '' || Number.isNaN(value) || value < 1) return 1;
  return Math.min(value, MAX_SPEED_LIMIT);
}

/** What "Extension" keeps of the typed text: no leading dot, lower case. */
export const extensionFromField = (text: string) => text.replace(/^\./, '').toLowerCase();

/** The rules with a new one at the end, in place of any rule for the same extension. */
export function addRoutingRule(
  rules: readonly RoutingRule[],
  extension: string,
  destination: string,
): RoutingRule[] {
  const ext = extension.trim();
  return [
    ...rules.filter((rule) => rule.extension !== ext),
    { extension: ext, destination: destination.trim() },
  ];
}
