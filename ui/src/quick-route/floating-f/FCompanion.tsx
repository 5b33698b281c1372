import {
  MATERIAL_NAMES,
  companionEyes,
  nextMaterial,
  type FMaterial,
  type SafetyState,
} from './materials';

export interface FCompanionProps {
  theme: FMaterial;
  availableFThemes: readonly FMaterial[];
  safety: SafetyState;
  onTheme: (theme: FMaterial) => void;
  onToggleChooser: () => void;
  copying: boolean;
}

/** The small figure in the F's top notch: its eyes show the selection's security state, and it
 * switches or offers the F's material. */
export function FCompanion({
  theme,
  availableFThemes,
  safety,
  onTheme,
  onToggleChooser,
  copying,
}: FCompanionProps) {
  const next = nextMaterial(theme, availableFThemes);
  const directSwitch = theme === 'titanium' && next !== theme;
  const action = directSwitch ? `Next material: ${MATERIAL_NAMES[next]}` : 'Open material chooser';
  return (
    <>
      <button
        type="button"
        className="fenk-f__companion"
        data-own-sound=""
        data-eyes={companionEyes(safety)}
        data-copying={copying ? 'true' : 'false'}
        aria-label={`Companion: ${safety.label}. ${action}`}
        title={`${safety.label} · Alt+T for materials`}
        onClick={() => (directSwitch ? onTheme(next) : onToggleChooser())}
      >
        <CompanionDrawing />
      </button>
      {directSwitch && (
        <button
          type="button"
          className="fenk-f__dial"
          aria-label={`Switch material to ${MATERIAL_NAMES[next]}`}
          title="Switch material"
          onClick={() => onTheme(next)}
        />
      )}
    </>
  );
}

function CompanionDrawing() {
  return (
    <svg viewBox="0 0 100 122" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="fenk-bot-metal" x1="0" y1="0" x2="0.35" y2="1">
          <stop offset="0" stopColor="var(--f-bot-hi)" />
          <stop offset="0.45" stopColor="var(--f-bot-mid)" />
          <stop offset="1" stopColor="var(--f-bot-lo)" />
        </linearGradient>
        <radialGradient id="fenk-bot-shine" cx="0.32" cy="0.18" r="0.55">
          <stop offset="0" stopColor="#fff" stopOpacity="0.55" />
          <stop offset="1" stopColor="#fff" stopOpacity="0" />
        </radialGradient>
        <filter id="fenk-bot-glow" x="-50%" y="-50%" width="200%" height="200%">
          <feGaussianBlur stdDeviation="2.2" />
        </filter>
      </defs>
      <g className="fenk-f__bot-metal">
        <rect x="44" y="1.5" width="12" height="8" rx="3" strokeWidth="1.2" />
        <rect x="5" y="34" width="11" height="28" rx="5.5" strokeWidth="1.5" />
        <rect x="84" y="34" width="11" height="28" rx="5.5" strokeWidth="1.5" />
        <rect x="11" y="7" width="78" height="73" rx="30" strokeWidth="1.8" />
      </g>
      <rect x="11" y="7" width="78" height="73" rx="30" fill="url(#fenk-bot-shine)" />
      <rect x="19" y="35" width="62" height="30" rx="15" className="fenk-f__bot-visor" />
      <path d="M30 37.5 Q50 33 70 37.5" className="fenk-f__bot-visor-arc" />
      <g className="fenk-f__bot-eyes">
        <g filter="url(#fenk-bot-glow)">
          <circle cx="38" cy="50" r="7" />
          <circle cx="62" cy="50" r="7" />
        </g>
        <circle cx="38" cy="50" r="7" />
        <circle cx="62" cy="50" r="7" />
      </g>
      <rect x="41" y="78" width="18" height="12" rx="4" fill="#1d262b" />
      <path d="M45 82h10M45 86h10" stroke="#7d8b91" strokeWidth="1.4" strokeLinecap="round" />
      <rect
        x="25"
        y="88"
        width="50"
        height="27"
        rx="12"
        strokeWidth="1.5"
        className="fenk-f__bot-metal"
      />
    </svg>
  );
}
