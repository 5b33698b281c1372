// The engine names files by paths relative to the destination and the user's sources by full
// paths; views show only the last segment. Both separators count, whatever the host system, since
// the names may come from another system's paths.

/** The last non-empty segment split at "/" and "\", or the whole text when it has none. */
export function baseName(path: string): string {
  const segments = path.split(/[/\\]/).filter((segment) => segment !== '');
  return segments[segments.length - 1] ?? path;
}
