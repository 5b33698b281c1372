// Routing rules send files from the file manager straight to a folder chosen by their extension.
// Routing is all or nothing: one path without an extension, one file no rule takes, or two rules
// that point to different folders send the whole selection to the quick route instead.

import { sameFolder } from '../paths/folder-paths';

export interface RoutingRule {
  extension: string;
  destination: string;
}

/** ".JPG " and "jpg" name the same rule. */
function ruleExtension(extension: string): string {
  return extension.trim().replace(/^\.+/, '').toLowerCase();
}

/** The extension of a path's last segment in lower case; none for "notes", ".bashrc" or "a/". */
function pathExtension(path: string): string | null {
  const segments = path.replace(/\\/g, '/').replace(/\/+$/, '').split('/');
  const name = segments[segments.length - 1] ?? '';
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : null;
}

/** The one folder the rules send every path to, or null. */
export function routeByExtension(
  paths: readonly string[],
  rules: readonly RoutingRule[] | null | undefined,
): string | null {
  if (!rules?.length || paths.length === 0) return null;
  const table = new Map<string, string>();
  for (const rule of rules) {
    const extension = ruleExtension(rule.extension);
    if (extension !== '') table.set(extension, rule.destination);
  }
  let folder: string | null = null;
  for (const path of paths) {
    const extension = pathExtension(path);
    const destination = extension === null ? undefined : table.get(extension);
    if (destination === undefined) return null;
    if (folder === null) folder = destination;
    else if (!sameFolder(folder, destination)) return null;
  }
  return folder;
}
