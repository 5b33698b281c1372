// The Settings panel that slides in from the right of the main window: five categories, no Save
// button (changes save themselves), and a status line that tells how the saving went.
import { X } from 'lucide-react';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { invoke } from '../host/host';
import { useTabKeptInside } from '../shell/modal-focus';
import { cn } from '../styles/cn';
import {
  AboutCategory,
  AppearanceCategory,
  CopyingCategory,
  FileManagerCategory,
  PrivacyCategory,
  type HotkeyState,
} from './SettingsCategories';
import { FOCUS_RING } from './SettingsControls';
import type { SettingsStore } from './settings-store';
import { SETTINGS_CATEGORIES, type SettingsCategoryId } from './settings-texts';

export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
  store: SettingsStore;
  initialCategory?: SettingsCategoryId;
  /** False while the compact view stands in for the full window: the dialog stays open, as the
   * user left it, and draws nothing until the full window returns. */
  drawn?: boolean;
}

const UNKNOWN_HOTKEY: HotkeyState = { registrationError: null, active: null };

async function readHotkey(): Promise<HotkeyState> {
  const [error, status] = await Promise.all([
    invoke('get_hotkey_registration_error').catch(() => null),
    invoke('get_hotkey_status').catch(() => null),
  ]);
  const active = (status as { active?: unknown } | null)?.active;
  return {
    registrationError: typeof error === 'string' ? error : null,
    active: typeof active === 'boolean' ? active : null,
  };
}

export function SettingsDialog({
  open,
  onClose,
  store,
  initialCategory = 'appearance',
  drawn = true,
}: SettingsDialogProps) {
  const { settings, status } = useSyncExternalStore(store.subscribe, store.getState);
  const [category, setCategory] = useState<SettingsCategoryId>(initialCategory);
  const [hotkey, setHotkey] = useState<HotkeyState>(UNKNOWN_HOTKEY);
  const panel = useRef<HTMLDivElement>(null);
  const tabs = useRef<Partial<Record<SettingsCategoryId, HTMLButtonElement | null>>>({});
  useTabKeptInside(panel, open && drawn);

  useEffect(() => {
    if (!open) return;
    let live = true;
    const returnFocus = document.activeElement;
    setCategory(initialCategory);
    setHotkey(UNKNOWN_HOTKEY);
    void store.open();
    void readHotkey().then((read) => live && setHotkey(read));
    return () => {
      live = false;
      if (returnFocus instanceof HTMLElement && returnFocus.isConnected) returnFocus.focus();
    };
  }, [open, initialCategory, store]);
  useEffect(() => {
    if (open && drawn) panel.current?.focus();
  }, [open, drawn]);

  if (!open || !drawn) return null;

  const chosen = SETTINGS_CATEGORIES.find((c) => c.id === category)!;
  const moveTab = (step: number) => {
    const at = SETTINGS_CATEGORIES.findIndex((c) => c.id === category);
    const next = SETTINGS_CATEGORIES[(at + step + SETTINGS_CATEGORIES.length) % 5]!.id;
    setCategory(next);
    tabs.current[next]?.focus();
  };
  const update = store.update;

  return (
    <div
      className="fixed inset-0 z-50 bg-black/35"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onClose();
          }
        }}
        className="absolute inset-y-0 right-0 flex w-[640px] max-w-full border-l border-[var(--f-stroke)] bg-popover text-popover-foreground shadow-2xl outline-none"
      >
        <div className="flex w-[180px] shrink-0 flex-col gap-1 border-r border-[var(--f-stroke)] p-4">
          <h2 className="mb-3 font-heading text-lg font-semibold text-foreground">Settings</h2>
          <div
            role="tablist"
            aria-label="Settings categories"
            aria-orientation="vertical"
            className="flex flex-col gap-1"
            onKeyDown={(event) => {
              if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                event.preventDefault();
                moveTab(event.key === 'ArrowDown' ? 1 : -1);
              }
            }}
          >
            {SETTINGS_CATEGORIES.map(({ id, label }) => (
              <button
                key={id}
                ref={(element) => void (tabs.current[id] = element)}
                type="button"
                role="tab"
                id={`settings-tab-${id}`}
                aria-selected={id === category}
                aria-controls="settings-panel"
                tabIndex={id === category ? 0 : -1}
                onClick={() => setCategory(id)}
                className={cn(
                  'min-h-9 rounded-md px-3 py-1.5 text-left text-[13px] leading-tight transition-colors',
                  id === category
                    ? 'bg-foreground/[0.08] font-semibold text-foreground'
                    : 'text-muted-foreground hover:text-foreground',
                  FOCUS_RING,
                )}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        <div
          role="tabpanel"
          id="settings-panel"
          aria-labelledby={`settings-tab-${category}`}
          className="flex min-w-0 flex-1 flex-col overflow-y-auto p-6"
        >
          <div className="mb-4 flex items-center justify-between gap-3">
            <h3 className="text-base font-semibold text-foreground">{chosen.label}</h3>
            <button
              type="button"
              aria-label="Close settings"
              onClick={onClose}
              className={cn(
                'flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-foreground/[0.06] hover:text-foreground',
                FOCUS_RING,
              )}
            >
              <X aria-hidden className="size-4" />
            </button>
          </div>
          <div className="flex-1">
            {category === 'appearance' && <AppearanceCategory />}
            {category === 'copying' && <CopyingCategory settings={settings} update={update} />}
            {category === 'explorer' && (
              <FileManagerCategory settings={settings} update={update} hotkey={hotkey} />
            )}
            {category === 'privacy' && <PrivacyCategory settings={settings} update={update} />}
            {category === 'about' && <AboutCategory />}
          </div>
          <p role="status" aria-live="polite" className="mt-6 text-xs text-muted-foreground">
            {status === 'saving' && 'Saving…'}
            {status === 'saved' && 'Saved'}
            {status === 'error' && (
              <>
                Couldn&apos;t save.{' '}
                <button
                  type="button"
                  onClick={() => void store.retry()}
                  className={cn('text-primary underline', FOCUS_RING)}
                >
                  Retry
                </button>
              </>
            )}
            {status === 'idle' && 'Changes are saved as you make them and apply to the next copy.'}
          </p>
        </div>
      </div>
    </div>
  );
}
