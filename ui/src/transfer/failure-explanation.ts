// Turns a failed copy's error text into words for the user. The native side writes an operating
// system cause as "{message} (os error {code})" with a Windows error code (on Linux it maps errno
// to that code), so the code decides the kind; without one, the words of the message do.

export type FailureKind =
  | 'locked'
  | 'permission'
  | 'disk_full'
  | 'needs_ntfs'
  | 'destination_unavailable'
  | 'source_missing'
  | 'gps'
  | 'unknown';

export interface FailureExplanation {
  kind: FailureKind;
  title: string;
  message: string;
  nextStep: string;
  chooseAnotherDestination: boolean;
  technicalDetail: string | null;
}

export interface FailureInput {
  file?: string | null | undefined;
  error: string;
  kind?: string | null | undefined;
}

const CODE_KINDS = new Map<number, FailureKind>([
  [32, 'locked'], // sharing violation
  [33, 'locked'], // lock violation
  [5, 'permission'], // access denied
  [39, 'disk_full'], // handle disk full
  [112, 'disk_full'], // disk full
  // Invalid drive, not ready, remote not listening, bad network path, device gone, unexpected
  // network error, network name deleted, bad network name, no such device, file invalid, device
  // not connected, network unreachable.
  ...[15, 21, 51, 53, 55, 59, 64, 67, 433, 1006, 1167, 1231].map(
    (code) => [code, 'destination_unavailable'] as const,
  ),
]);

/** File or path not found: the missing thing is at the destination only when a folder failed. */
const NOT_FOUND_CODES = new Set([2, 3]);

/**
 * Failures to make a folder at the destination. Both the engine's per-folder "Cannot create
 * directory: …" and the copy's own "Cannot create destination: …" name a missing destination
 * path, not a missing original file.
 */
const DESTINATION_FOLDER_FAILURE = /^cannot create (?:directory|destination)/i;

const NEEDS_NTFS =
  /verified delivery requires (?:windows and )?(?:a )?local (?:ntfs|destination drive)/i;

/** The number of the first "(os error {code})" in the text, or null. */
export function osErrorCode(text: string): number | null {
  const match = /\(os error (\d+)\)/.exec(text);
  return match ? Number(match[1]) : null;
}

export function classifyFailure(error: string, kind?: string | null): FailureKind {
  if (kind === 'gps') return 'gps';
  if (kind === 'disk_full') return 'disk_full';
  if (NEEDS_NTFS.test(error)) return 'needs_ntfs';
  const code = osErrorCode(error);
  if (code !== null) {
    if (NOT_FOUND_CODES.has(code)) {
      return DESTINATION_FOLDER_FAILURE.test(error) ? 'destination_unavailable' : 'source_missing';
    }
    return CODE_KINDS.get(code) ?? 'unknown';
  }
  const words = error.toLowerCase();
  if (words.includes('being used by another process')) return 'locked';
  if (words.includes('access is denied') || words.includes('permission denied')) {
    return 'permission';
  }
  if (words.includes('not enough space') || words.includes('no space left')) return 'disk_full';
  if (words.includes('cannot find the file') || words.includes('no such file')) {
    return 'source_missing';
  }
  return 'unknown';
}

const MAX_CAUSE_CHARS = 160;

/** The error text made fit to end a sentence: no code suffix, one line, at most 160 characters. */
export function cleanErrorText(text: string): string {
  let cleaned = text
    .replace(/\s*\(os error \d+\)\s*$/, '')
    .replace(/\s+/g, ' ')
    .trim();
  if (cleaned === '') return '';
  // Counted in characters, not UTF-16 units, so a cut never splits one.
  const characters = Array.from(cleaned);
  if (characters.length > MAX_CAUSE_CHARS) {
    cleaned = `${characters
      .slice(0, MAX_CAUSE_CHARS - 3)
      .join('')
      .trimEnd()}…`;
  }
  return /[.!?…]$/.test(cleaned) ? cleaned : `${cleaned}.`;
}

/** The file's base name, or null for an empty or missing file. */
function failedFileName(file: string | null | undefined): string | null {
  const trimmed = (file ?? '').replace(/[/\\]+$/, '');
  if (trimmed === '') return null;
  return trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
}

interface KindTexts {
  title: string;
  message: (file: string | null) => string;
  nextStep: string;
  chooseAnotherDestination: boolean;
}

const TEXTS: Record<Exclude<FailureKind, 'gps' | 'unknown'>, KindTexts> = {
  locked: {
    title: 'A file is in use',
    message: (file) => `${file ?? 'A file'} is open in another program, so Fenk couldn't copy it.`,
    nextStep:
      'Close it in that program, then use Retry failed in Receipts to copy just the files that failed.',
    chooseAnotherDestination: false,
  },
  permission: {
    title: 'Access was denied',
    message: (file) =>
      file
        ? `The system didn't let Fenk read ${file} or write it to the destination.`
        : "The system didn't let Fenk read a file or write to the destination.",
    nextStep:
      'Check that you can open the file and save to the destination folder, or choose another destination.',
    chooseAnotherDestination: true,
  },
  disk_full: {
    title: 'The destination is full',
    message: (file) =>
      `There isn't enough free space on the destination to ${file ? `copy ${file}` : 'finish this copy'}.`,
    nextStep: 'Free up space on the destination drive, or choose another destination.',
    chooseAnotherDestination: true,
  },
  needs_ntfs: {
    title: 'Verify delivery needs a local drive',
    message: () =>
      "Verified Delivery checks every copy on a local drive formatted as ext4, XFS, Btrfs, F2FS or NTFS. This destination isn't one, for example a FAT32 or exFAT USB stick or a network folder, so this copy didn't start.",
    nextStep:
      'Choose a folder on such a drive, or turn off Verify delivery to make an ordinary copy here.',
    chooseAnotherDestination: true,
  },
  destination_unavailable: {
    title: "The destination can't be reached",
    message: (file) =>
      file
        ? `The drive or network folder you're copying to isn't available, so ${file} wasn't copied.`
        : "The drive or network folder you're copying to isn't available.",
    nextStep: 'Reconnect the drive or network share, or choose another destination.',
    chooseAnotherDestination: true,
  },
  source_missing: {
    title: 'The original file is missing',
    message: (file) => `${file ?? 'A file'} was moved, renamed or deleted after the copy started.`,
    nextStep: 'Put it back where it was and copy it again, or copy the rest without it.',
    chooseAnotherDestination: false,
  },
};

export function explainFailure({ file, error, kind }: FailureInput): FailureExplanation {
  const failureKind = classifyFailure(error, kind);
  const name = failedFileName(file);
  if (failureKind === 'gps') {
    return {
      kind: failureKind,
      title: "GPS couldn't be removed",
      message: error,
      nextStep: 'Turn off GPS removal for this copy to copy the photo unchanged, or leave it out.',
      chooseAnotherDestination: false,
      technicalDetail: null,
    };
  }
  if (failureKind === 'unknown') {
    const lead = name ? `Fenk couldn't copy ${name}` : "Fenk couldn't finish this copy";
    const cause = cleanErrorText(error);
    return {
      kind: failureKind,
      title: 'Copy stopped',
      message: cause === '' ? `${lead}.` : `${lead}: ${cause}`,
      nextStep: 'Try again. If it keeps happening, the technical details can help.',
      chooseAnotherDestination: false,
      technicalDetail: error,
    };
  }
  const texts = TEXTS[failureKind];
  return {
    kind: failureKind,
    title: texts.title,
    message: texts.message(name),
    nextStep: texts.nextStep,
    chooseAnotherDestination: texts.chooseAnotherDestination,
    technicalDetail: error,
  };
}

/** The main window's error toast for the session's error record. */
export function failureToast(error: FailureInput | null | undefined): {
  title: string;
  description: string;
} {
  if (!error) return { title: 'Copy stopped', description: 'A file failed to copy.' };
  const explanation = explainFailure(error);
  return {
    title: explanation.title,
    description: `${explanation.message} ${explanation.nextStep}`,
  };
}

/** One line for the history, the receipts and the live activity's summary. */
export function failureLine(
  error: string,
  file?: string | null,
): { text: string; technicalDetail: string | null } {
  const explanation = explainFailure({ file, error });
  if (explanation.kind === 'unknown') return { text: error, technicalDetail: null };
  return { text: explanation.message, technicalDetail: explanation.technicalDetail };
}
