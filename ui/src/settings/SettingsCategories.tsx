// The five categories of the Settings dialog: what each shows and which key each control sets.
import { Monitor, Moon, Sun } from 'lucide-react';
import { setSoundsEnabled } from '../sounds/sounds';
import { cn } from '../styles/cn';
import type { AppearancePreference } from '../theme/appearance';
import { useAppearance } from '../theme/AppearanceProvider';
import { CONFLICT_POLICIES, readConflictPolicy } from '../transfer/conflict-policy';
import type { AppSettings } from './app-settings';
import { RoutingRulesEditor } from './RoutingRulesEditor';
import { ChoiceCard, FOCUS_RING, radioKeys, SettingsGroup, SwitchRow } from './SettingsControls';
import { speedLimitFromField } from './settings-texts';

export type SettingsUpdate = <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => void;

export interface CategoryProps {
  settings: AppSettings;
  update: SettingsUpdate;
}

const APPEARANCES: {
  value: AppearancePreference;
  label: string;
  hint: string;
  icon: typeof Sun;
}[] = [
  { value: 'system', label: 'System', hint: 'Match the system', icon: Monitor },
  { value: 'light', label: 'Light', hint: 'Always light', icon: Sun },
  { value: 'dark', label: 'Dark', hint: 'Always dark', icon: Moon },
];

export function AppearanceCategory() {
  const { preference, setPreference } = useAppearance();
  return (
    <div
      role="radiogroup"
      aria-label="Appearance"
      className="grid grid-cols-3 gap-3"
      onKeyDown={radioKeys(
        APPEARANCES.map((a) => a.value),
        preference,
        setPreference,
      )}
    >
      {APPEARANCES.map(({ value, label, hint, icon: Icon }) => (
        <ChoiceCard
          key={value}
          checked={preference === value}
          tabIndex={preference === value ? 0 : -1}
          onSelect={() => setPreference(value)}
          className={cn('flex flex-col gap-1 p-3', preference === value && 'border-primary')}
        >
          <Icon aria-hidden className="size-4 text-foreground" />
          <span className="text-[13px] font-semibold text-foreground">{label}</span>
          <span className="text-xs text-muted-foreground">{hint}</span>
        </ChoiceCard>
      ))}
    </div>
  );
}

const COMPLETION_ACTIONS = [
  { value: 'nothing', label: 'Do nothing' },
  { value: 'close', label: 'Close Fenk' },
  { value: 'sleep', label: 'Put the PC to sleep (asks first)' },
  { value: 'shutdown', label: 'Shut down the PC (asks first)' },
];

export function CopyingCategory({ settings, update }: CategoryProps) {
  const policy = readConflictPolicy(settings.conflictStrategy);
  const limited = settings.speedCapMbps > 0;
  return (
    <div>
      <SettingsGroup heading="When a file already exists">
        <div
          role="radiogroup"
          aria-label="When a file already exists"
          className="flex flex-col gap-1.5"
          onKeyDown={radioKeys(
            CONFLICT_POLICIES.map((p) => p.policy),
            policy,
            (next) => update('conflictStrategy', next),
          )}
        >
          {CONFLICT_POLICIES.map(({ policy: value, label, hint }) => (
            <ChoiceCard
              key={value}
              checked={policy === value}
              tabIndex={policy === value ? 0 : -1}
              onSelect={() => update('conflictStrategy', value)}
              className="px-3 py-2"
            >
              <span className="block text-[13px] font-semibold text-foreground">{label}</span>
              <span className="block text-xs text-muted-foreground">{hint}</span>
            </ChoiceCard>
          ))}
        </div>
      </SettingsGroup>
      <SwitchRow
        label="Limit copy speed"
        help="Leave room for other work on the same drive. A maximum, not a promise."
        checked={limited}
        onChange={(on) => update('speedCapMbps', on ? 100 : 0)}
      />
      {limited && (
        <p className="flex items-center gap-2 pb-2 text-[13px] text-foreground">
          Up to
          <input
            type="number"
            min={1}
            max={10000}
            aria-label="Speed limit in MB/s"
            value={settings.speedCapMbps}
            onChange={(event) => update('speedCapMbps', speedLimitFromField(event.target.value))}
            className={cn(
              'h-8 w-24 rounded-md border border-[var(--f-stroke)] bg-[var(--f-control)] px-2 text-[13px]',
              FOCUS_RING,
            )}
          />
          MB/s
        </p>
      )}
      <SwitchRow
        label="Keep the PC awake while copying"
        checked={settings.keepAwake}
        onChange={(on) => update('keepAwake', on)}
      />
      <SwitchRow
        label="Play sounds"
        help="For copies, clicks, search and notifications"
        checked={settings.notificationSounds}
        onChange={(on) => {
          setSoundsEnabled(on);
          update('notificationSounds', on);
        }}
      />
      <SettingsGroup heading="When a copy finishes">
        <select
          aria-label="When a copy finishes"
          value={settings.completionAction}
          onChange={(event) => update('completionAction', event.target.value)}
          className={cn(
            'h-8 w-full rounded-md border border-[var(--f-stroke)] bg-[var(--f-control)] px-2 text-[13px] text-foreground',
            FOCUS_RING,
          )}
        >
          {COMPLETION_ACTIONS.map(({ value, label }) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </SettingsGroup>
    </div>
  );
}

export interface HotkeyState {
  registrationError: string | null;
  /** null while unknown. */
  active: boolean | null;
}

export function FileManagerCategory({
  settings,
  update,
  hotkey,
}: CategoryProps & { hotkey: HotkeyState }) {
  return (
    <div>
      <SwitchRow
        label="“Send to Fenk” in the right-click menu"
        checked={settings.contextMenuEnabled}
        onChange={(on) => update('contextMenuEnabled', on)}
      />
      <SwitchRow
        label="Alt+C sends the file manager’s selection to Fenk"
        help="Takes effect after restarting Fenk."
        checked={settings.globalHotkeyEnabled}
        onChange={(on) => update('globalHotkeyEnabled', on)}
      />
      <SwitchRow
        label="Use the floating F (preview)"
        help="Shows the F near your pointer instead of the picker window. If it does not appear correctly, Fenk falls back to the picker."
        checked={settings.floatingFEnabled}
        onChange={(on) => update('floatingFEnabled', on)}
      />
      {settings.globalHotkeyEnabled && hotkey.registrationError !== null && (
        <p
          role="alert"
          className="my-2 rounded-md border border-destructive/30 bg-destructive/5 px-3 py-2 text-xs text-destructive"
        >
          {hotkey.registrationError}
        </p>
      )}
      {settings.globalHotkeyEnabled &&
        hotkey.registrationError === null &&
        hotkey.active === false && (
          <p className="my-2 rounded-md border border-[var(--f-caution)] px-3 py-2 text-xs text-foreground">
            Alt+C isn’t on yet. Quit Fenk from its tray icon and open it again to turn it on.
          </p>
        )}
      <SwitchRow
        label="Start Fenk when you log in"
        help="Starts quietly in the system tray."
        checked={settings.runOnStartup}
        onChange={(on) => update('runOnStartup', on)}
      />
      <SettingsGroup
        heading="Routing rules"
        help="Files sent from the file manager with these extensions go straight to a folder, without asking."
      >
        <RoutingRulesEditor
          rules={settings.routingRules}
          onChange={(rules) => update('routingRules', rules)}
        />
      </SettingsGroup>
    </div>
  );
}

export function PrivacyCategory({ settings, update }: CategoryProps) {
  return (
    <div>
      <SwitchRow
        label="Remove GPS location from JPEG photos by default"
        help="Only GPS is removed; colour, orientation and camera details are kept. A photo whose GPS cannot be safely removed is not copied. You can change it for each copy."
        checked={settings.autoSanitize}
        onChange={(on) => update('autoSanitize', on)}
      />
      <SettingsGroup heading="VirusTotal website lookup">
        <p className="text-xs text-muted-foreground">
          In-app VirusTotal API lookups and uploads are disabled pending commercial authorization.
          The explicit per-file website action sends only a native-computed SHA-256 hash; file
          contents are not uploaded.
        </p>
      </SettingsGroup>
    </div>
  );
}

export function AboutCategory() {
  return (
    <p className="text-[13px] text-foreground">Fenk 1.0.0 · Fast, honest file copying for Linux.</p>
  );
}
