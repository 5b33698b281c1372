import { Minus, Settings, Shrink, Square, X } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { hostWindow } from '../host/host';
import { cn } from '../styles/cn';
import { Hint } from './Hint';

export type MainTab = 'Home' | 'History';
const TABS: readonly MainTab[] = ['Home', 'History'];

export interface TitleBarProps {
  activeTab: MainTab;
  onTabChange(tab: MainTab): void;
  onSettingsOpen(): void;
  /** Given only while a copy runs or is paused. */
  onCompactView?: (() => void) | undefined;
}

const ignore = () => {};

/** The main window's own frame top: mark, name, tabs, settings and the window buttons. */
export function TitleBar({ activeTab, onTabChange, onSettingsOpen, onCompactView }: TitleBarProps) {
  const tabs = useRef<Partial<Record<MainTab, HTMLButtonElement | null>>>({});
  const [bar, setBar] = useState<{ left: number; width: number } | null>(null);

  useLayoutEffect(() => {
    const tab = tabs.current[activeTab];
    if (tab) setBar({ left: tab.offsetLeft, width: tab.offsetWidth });
  }, [activeTab]);

  return (
    <header
      // Moves the window; a double click maximizes it, as a title bar does.
      data-fenk-drag-region="maximize"
      className="flex shrink-0 items-center justify-between border-b border-[var(--f-stroke)] bg-title-bar-bg/55 px-3 py-2 select-none"
    >
      <div className="flex items-center gap-2.5">
        <span
          aria-hidden
          className="flex size-5 items-center justify-center rounded-md bg-primary text-[11px] font-bold text-primary-foreground"
        >
          F
        </span>
        <span className="text-[13px] font-semibold text-foreground">Fenk</span>
        <span aria-hidden className="mx-1 h-4 w-px bg-[var(--f-stroke-window)]" />
        <div role="tablist" aria-label="Views" className="relative flex items-center gap-3">
          {TABS.map((tab) => (
            <button
              key={tab}
              ref={(element) => void (tabs.current[tab] = element)}
              type="button"
              role="tab"
              aria-selected={tab === activeTab}
              onClick={() => onTabChange(tab)}
              className={cn(
                'py-0.5 text-[13px] transition-colors focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]',
                tab === activeTab
                  ? 'text-foreground'
                  : 'text-muted-foreground hover:text-foreground',
              )}
            >
              {tab}
            </button>
          ))}
          {bar && (
            <span
              aria-hidden
              className="absolute -bottom-[9px] h-0.5 rounded-full bg-primary transition-[left,width] duration-200 ease-out"
              style={{ left: bar.left, width: bar.width }}
            />
          )}
        </div>
      </div>
      <div className="flex items-center gap-1">
        <Hint text="Settings">
          <button
            type="button"
            aria-label="Settings"
            onClick={onSettingsOpen}
            className="mr-1 flex size-7 items-center justify-center rounded-md border border-[var(--f-stroke)] text-muted-foreground hover:text-foreground focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
          >
            <Settings className="size-3" aria-hidden />
          </button>
        </Hint>
        {onCompactView && (
          <WindowButton label="Compact view" onClick={onCompactView}>
            <Shrink className="size-3.5" aria-hidden />
          </WindowButton>
        )}
        <WindowButton label="Minimize" onClick={() => void hostWindow.minimize().catch(ignore)}>
          <Minus className="size-2.5" aria-hidden />
        </WindowButton>
        <WindowButton
          label="Maximize"
          onClick={() => void hostWindow.toggleMaximize().catch(ignore)}
        >
          <Square className="size-[7px]" aria-hidden />
        </WindowButton>
        <WindowButton
          label="Close (minimizes to tray)"
          className="hover:bg-[hsl(0_72%_51%)] hover:text-white"
          onClick={() => void hostWindow.close().catch(ignore)}
        >
          <X className="size-3.5" aria-hidden />
        </WindowButton>
      </div>
    </header>
  );
}

function WindowButton({
  label,
  onClick,
  className,
  children,
}: {
  label: string;
  onClick(): void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Hint text={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className={cn(
          'flex h-7 w-9 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-[var(--f-subtle-hover)] hover:text-foreground focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]',
          className,
        )}
      >
        {children}
      </button>
    </Hint>
  );
}
