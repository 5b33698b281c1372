/** A value made the first time it is asked for, then kept. Formatters and tables made at module
 * load would be paid for before the first paint, which needs none of them: the page's first Intl
 * object alone loads the locale data. */
export function madeAtFirstUse<T>(make: () => T): () => T {
  let made: { value: T } | undefined;
  return () => (made ??= { value: make() }).value;
}
