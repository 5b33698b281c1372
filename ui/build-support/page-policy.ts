// The pages' security settings as the desktop host applies them: the content security policy
// sent with the start page and the grant of host operations to the two windows. The build writes
// them, with the table of embedded files, into the embed manifest that the native build reads.

/** Directives of the content security policy, in the order they are sent. Nothing on the pages
 * loads from another origin: fonts are the system's, and web pages open in the user's browser
 * through the native side. */
export const CONTENT_SECURITY_POLICY: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['default-src', ["'self'"]],
  ['script-src', ["'self'"]],
  ['style-src', ["'self'", "'unsafe-inline'"]],
  ['font-src', ["'self'"]],
  ['img-src', ["'self'", 'data:']],
  ['media-src', ["'self'"]],
  ['connect-src', ["'self'"]],
];

/** The policy's text, with the hashes of the bundle's scripts added to its script sources. */
export function policyText(scriptHashes: readonly string[]): string {
  return CONTENT_SECURITY_POLICY.map(([directive, sources]) => {
    const all = directive === 'script-src' ? [...sources, ...scriptHashes] : sources;
    return `${directive} ${all.join(' ')}`;
  }).join('; ');
}

/**
 * One grant for both windows: the host operations a page may call (the members of the host object
 * besides program commands, which every page may call) and the reach of the path and address
 * operations. Anything else a page asks of the host is refused.
 */
export const PERMISSION_GRANT = {
  windows: ['main', 'quick-route'],
  operations: {
    window: [
      'label',
      'minimize',
      'toggleMaximize',
      'close',
      'setSize',
      'setTheme',
      'startDragging',
    ],
    events: ['listen', 'emit', 'onFocusChanged', 'onDragDrop'],
    dialogs: ['openDialog', 'confirm'],
    fileSystem: ['stat'],
  },
  /** Glob patterns; $HOME and the XDG user directories are expanded by the host. Removable and
   * mounted drives live under /media, /run/media and /mnt. */
  fileSystemReach: [
    '$HOME/**',
    '$XDG_DESKTOP_DIR/**',
    '$XDG_DOCUMENTS_DIR/**',
    '$XDG_DOWNLOAD_DIR/**',
    '$XDG_PICTURES_DIR/**',
    '$XDG_VIDEOS_DIR/**',
    '$XDG_MUSIC_DIR/**',
    '/home/**',
    '/media/**',
    '/run/media/**',
    '/mnt/**',
  ],
} as const;
