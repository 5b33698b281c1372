// The controls the Settings categories are made of: a switch row, a group heading, a note.
import { useId, type ReactNode } from 'react';
import { cn } from '../styles/cn';

export const FOCUS_RING =
  'focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--f-focus)]';

export function SwitchRow({
  label,
  help,
  checked,
  onChange,
}: {
  label: string;
  help?: string;
  checked: boolean;
  onChange(next: boolean): void;
}) {
  const labelId = useId();
  const helpId = useId();
  return (
    <div className="flex items-start justify-between gap-4 py-2">
      <div className="min-w-0">
        <p id={labelId} className="text-[13px] font-semibold text-foreground">
          {label}
        </p>
        {help && (
          <p id={helpId} className="mt-0.5 text-xs text-muted-foreground">
            {help}
          </p>
        )}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        aria-describedby={help ? helpId : undefined}
        onClick={() => onChange(!checked)}
        className={cn(
          'relative mt-0.5 h-5 w-10 shrink-0 rounded-full transition-colors',
          checked ? 'bg-primary' : 'bg-foreground/25',
          FOCUS_RING,
        )}
      >
        <span
          aria-hidden
          className={cn(
            'absolute top-0.5 left-0.5 size-4 rounded-full bg-white shadow transition-transform',
            checked && 'translate-x-5',
          )}
        />
      </button>
    </div>
  );
}

export function SettingsGroup({
  heading,
  help,
  children,
}: {
  heading: string;
  help?: string;
  children: ReactNode;
}) {
  return (
    <div className="py-2">
      <p className="text-[13px] font-semibold text-foreground">{heading}</p>
      {help && <p className="mt-0.5 text-xs text-muted-foreground">{help}</p>}
      <div className="mt-2">{children}</div>
    </div>
  );
}

/** One choice of a radio group drawn as a card: outlined in the primary colour when chosen. */
export function ChoiceCard({
  checked,
  onSelect,
  className,
  children,
  tabIndex,
}: {
  checked: boolean;
  onSelect(): void;
  className?: string;
  children: ReactNode;
  tabIndex: number;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      tabIndex={tabIndex}
      onClick={onSelect}
      className={cn(
        'rounded-lg border text-left transition-colors',
        checked
          ? 'border-primary/50 bg-primary/10'
          : 'border-transparent bg-foreground/[0.03] hover:bg-foreground/[0.06]',
        FOCUS_RING,
        className,
      )}
    >
      {children}
    </button>
  );
}

/** Arrow keys move the choice of a radio group, as a native group of radio buttons does. */
export function radioKeys<T>(
  values: readonly T[],
  current: T,
  choose: (value: T) => void,
): (event: React.KeyboardEvent<HTMLElement>) => void {
  return (event) => {
    const step =
      event.key === 'ArrowDown' || event.key === 'ArrowRight'
        ? 1
        : event.key === 'ArrowUp' || event.key === 'ArrowLeft'
          ? -1
          : 0;
    if (step === 0) return;
    event.preventDefault();
    const at = Math.max(0, values.indexOf(current));
    const next = values[(at + step + values.length) % values.length]!;
    choose(next);
    const group = event.currentTarget;
    requestAnimationFrame(() =>
      group.querySelector<HTMLElement>('[role="radio"][aria-checked="true"]')?.focus(),
    );
  };
}
