// The routing rules of Settings: one line per rule with its remove button, and a line that adds
// a rule for an extension and a folder.
import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { openDialog } from '../host/host';
import { cn } from '../styles/cn';
import type { RoutingRule } from '../transfer/extension-routing';
import { FOCUS_RING } from './SettingsControls';
import { addRoutingRule, extensionFromField } from './settings-texts';

const FIELD = cn(
  'h-8 rounded-md border border-[var(--f-stroke)] bg-[var(--f-control)] px-2 text-[13px] text-foreground placeholder:text-muted-foreground',
  FOCUS_RING,
);
const BUTTON = cn(
  'h-8 shrink-0 rounded-md border border-[var(--f-stroke)] px-3 text-xs text-foreground hover:bg-foreground/[0.04] disabled:opacity-40',
  FOCUS_RING,
);

export function RoutingRulesEditor({
  rules,
  onChange,
}: {
  rules: readonly RoutingRule[];
  onChange(rules: RoutingRule[]): void;
}) {
  const [extension, setExtension] = useState('');
  const [destination, setDestination] = useState('');
  const canAdd = extension.trim() !== '' && destination.trim() !== '';

  const browse = async () => {
    const chosen = await openDialog({
      title: 'Choose destination',
      directory: true,
      multiple: false,
    }).catch(() => null);
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof folder === 'string' && folder !== '') setDestination(folder);
  };

  return (
    <div className="flex flex-col gap-2">
      {rules.length > 0 && (
        <ul className="flex flex-col gap-1">
          {rules.map((rule, index) => (
            <li key={`${rule.extension}-${index}`} className="flex items-center gap-2">
              <span className="w-20 shrink-0 truncate font-mono text-[13px] text-primary">
                .{rule.extension}
              </span>
              <span
                className="min-w-0 flex-1 truncate text-xs text-foreground"
                title={rule.destination}
              >
                {rule.destination}
              </span>
              <button
                type="button"
                aria-label={`Remove rule for .${rule.extension}`}
                onClick={() => onChange(rules.filter((_, at) => at !== index))}
                className={cn(
                  'flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:text-foreground',
                  FOCUS_RING,
                )}
              >
                <Trash2 aria-hidden className="size-3.5" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <input
          aria-label="Extension"
          placeholder="mp4"
          value={extension}
          onChange={(event) => setExtension(extensionFromField(event.target.value))}
          className={cn(FIELD, 'w-24 font-mono')}
        />
        <input
          aria-label="Destination folder"
          placeholder="Destination folder"
          value={destination}
          onChange={(event) => setDestination(event.target.value)}
          className={cn(FIELD, 'min-w-32 flex-1')}
        />
        <button type="button" className={BUTTON} onClick={() => void browse()}>
          Browse
        </button>
        <button
          type="button"
          className={BUTTON}
          disabled={!canAdd}
          onClick={() => {
            onChange(addRoutingRule(rules, extension, destination));
            setExtension('');
            setDestination('');
          }}
        >
          Add
        </button>
      </div>
    </div>
  );
}
