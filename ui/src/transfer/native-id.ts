// Identifiers that travel between the pages and the native side as decimal text (engine transfer
// ids, queue request ids, history ids). A number would lose digits past 2^53, so they stay text
// and must be in the one form the native side writes.

const DECIMAL_ID = /^(?:0|[1-9][0-9]*)$/;

/** Returns the id unchanged; throws a TypeError for anything but "0" or digits without a leading 0. */
export function checkNativeId(id: string): string {
  if (typeof id !== 'string' || !DECIMAL_ID.test(id)) {
    throw new TypeError('Native IDs must be decimal strings without leading zeroes');
  }
  return id;
}

/** The id when it is valid, else null. */
export function validNativeIdOrNull(id: unknown): string | null {
  return typeof id === 'string' && DECIMAL_ID.test(id) ? id : null;
}
