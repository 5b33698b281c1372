import { useId } from 'react';

export interface FToggleProps {
  label: string;
  help: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

/** A labelled switch of the F's panels: a click flips it; its help line describes it. */
export function FToggle({ label, help, checked, onChange }: FToggleProps) {
  const helpId = useId();
  return (
    <div className="f-toggle-row">
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-describedby={helpId}
        className="f-toggle"
        onClick={() => onChange(!checked)}
      >
        <span className="f-toggle-track" aria-hidden="true">
          <span className="f-toggle-knob" />
        </span>
        <span className="f-toggle-label">{label}</span>
      </button>
      <p id={helpId} className="f-toggle-help">
        {help}
      </p>
    </div>
  );
}
