// Folder path rules of the host's system (Linux): "/" separates, names compare case-sensitively,
// "\" is an ordinary character of a name. Every comparison of folders in the pages goes through
// sameFolder.

const ROOT = '/';

/**
 * Trims white space at both ends, folds runs of "/" into one (Linux reads "a//b" as "a/b") and
 * drops trailing separators; the root stays "/". Letter case does not change.
 */
export function normalizeFolderPath(path: string): string {
  const folded = path.trim().replace(/\/{2,}/g, '/');
  if (folded === ROOT) return ROOT;
  return folded.replace(/\/+$/, '');
}

/** Whether two paths name the same folder: equal once normalized, letter case included. */
export function sameFolder(a: string, b: string): boolean {
  return normalizeFolderPath(a) === normalizeFolderPath(b);
}

/** The root itself, otherwise the last non-empty segment, otherwise the normalized path. */
export function folderDisplayName(path: string): string {
  const normalized = normalizeFolderPath(path);
  if (normalized === ROOT) return ROOT;
  const segments = normalized.split('/').filter((segment) => segment !== '');
  return segments[segments.length - 1] ?? normalized;
}
