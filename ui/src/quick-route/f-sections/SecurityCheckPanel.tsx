import { securityLines } from '../../history/copy-summary-texts';
import { madeAtFirstUse } from '../../shell/made-at-first-use';
import {
  securityTone,
  type ProtectionStatus,
  type SafetyState,
  type SelectionShield,
} from './selection-shield';

export interface SecurityCheckPanelProps {
  shield: SelectionShield;
  safety: SafetyState;
  protection: ProtectionStatus | null;
  onCheckLocal(): void;
}

const LEVELS = { not_checked: 'Not checked', checking: 'Checking…', result: 'Checked' };

const checkedTime = madeAtFirstUse(
  () => new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }),
);

function reasonLine(shield: SelectionShield): string {
  const { reason, checkedAt } = shield.local;
  const when = checkedAt === null ? NaN : Date.parse(checkedAt);
  return Number.isFinite(when) ? `${reason} · checked ${checkedTime().format(when)}` : reason;
}

/** The antivirus check of the selection: its result, the antivirus status and the check button. */
export function SecurityCheckPanel({
  shield,
  safety,
  protection,
  onCheckLocal,
}: SecurityCheckPanelProps) {
  const tone = securityTone(shield, safety);
  const checking = shield.level === 'checking';
  return (
    <section aria-label="Security check" className="f-security mt-3" data-tone={tone}>
      <div className="flex items-center gap-3">
        <span className="f-shield-badge" aria-hidden="true">
          <span className="f-shield-ring" data-checking={checking ? '' : undefined} />
        </span>
        <div className="min-w-0" aria-live="polite">
          <p className="font-bold">{shield.label}</p>
          <p className={tone === 'neutral' ? 'f-level f-muted' : 'f-level text-[var(--f-tone)]'}>
            {LEVELS[shield.level]}
          </p>
        </div>
      </div>
      {protection !== null && (
        <div className="f-status-box mt-2.5" data-state={protection.state}>
          <p className="font-semibold">{protection.label}</p>
          {protection.state !== 'unknown' &&
            typeof protection.detail === 'string' &&
            protection.detail !== '' && <p className="f-muted">{protection.detail}</p>}
        </div>
      )}
      <ul className="mt-2">
        {securityLines(shield).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      <p className="f-muted mt-1">{reasonLine(shield)}</p>
      {shield.localCheckAvailable ? (
        <>
          <button
            type="button"
            className="f-button mt-2.5"
            disabled={checking}
            onClick={onCheckLocal}
          >
            {checking ? 'Checking with antivirus…' : 'Check with installed antivirus'}
          </button>
          <p className="f-note mt-1.5">
            Asks the antivirus on this PC to check each selected file up to 64 MB. Nothing leaves
            this PC.
          </p>
        </>
      ) : (
        <p className="f-note mt-2.5">{shield.localCheckNote}</p>
      )}
      <p className="f-note mt-2">Uploading files from Fenk is turned off.</p>
      <p className="f-note mt-1">
        A finished copy is not a virus check. Only your installed antivirus can give a local result.
      </p>
    </section>
  );
}
