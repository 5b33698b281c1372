// Folder path rules of the host's system (Linux): "/" separates, names compare case-sensitively,
// "\" and white space are ordinary characters of a name ("Backup " is not "Backup"). Every
// comparison of folders in the pages goes through sameFolder.

const ROOT = '/';

/**
 * Folds runs of "/" into one (Linux reads "a//b" as "a/b") and drops trailing separators; the
 * root stays "/". Letter case and white space do not change: both are part of a name here.
 */
export function normalizeFolderPath(path: string): string {
  const folded = path.replace(/\/{2,}/g, '/');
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

/**
 * The form under which a folder is looked up in maps and ids: the normalized path. Letter case
 * stays, since names compare case-sensitively here.
 */
export function folderKey(path: string): string {
  return normalizeFolderPath(path);
}

/** Whether the path is the folder itself or lies anywhere below it. */
export function folderContains(folder: string, path: string): boolean {
  const outer = normalizeFolderPath(folder);
  const inner = normalizeFolderPath(path);
  if (outer === '' || inner === '') return false;
  if (outer === inner) return true;
  const prefix = outer === ROOT ? ROOT : `${outer}/`;
  return inner.startsWith(prefix);
}
