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

/** The speed-limit field's text as a limit: empty, 0 or below gives 1; above 10000 stays. */
export function speedLimitFromField(text: string): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) || value <= 0 ? 1 : value;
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
