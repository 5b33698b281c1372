// A stand-in file manager: the default program for folders in the session's own
// desktop settings, which writes each folder it is asked to open to a file.

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** Installs it for a session's folders (from startFenk's `prepare`); answers the folders it opened. */
export function installStandInFileManager(env, root) {
  const opened = join(root, 'opened-folders.txt');
  const script = join(root, 'stand-in-file-manager');
  writeFileSync(script, `#!/bin/sh\nfor folder in "$@"; do printf '%s\\n' "$folder" >> '${opened}'; done\n`);
  chmodSync(script, 0o755);
  const applications = join(env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'fenk-test-files.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test file manager\nExec=${script} %F\nMimeType=inode/directory;\nNoDisplay=true\n`,
  );
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\ninode/directory=fenk-test-files.desktop\n',
  );
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter((line) => line !== '') : []);
}
