import { describe, expect, it } from 'vitest';
import { checkNativeId, validNativeIdOrNull } from './native-id';

describe('checkNativeId', () => {
  it.each(['0', '42', '1000000000000000000000000000000000000000000000000000000000000000000001'])(
    'accepts %s',
    (id) => {
      expect(checkNativeId(id)).toBe(id);
      expect(validNativeIdOrNull(id)).toBe(id);
    },
  );

  it.each<[string, unknown]>([
    ['an empty text', ''],
    ['a leading zero', '007'],
    ['a sign', '-1'],
    ['a plus sign', '+1'],
    ['a fraction', '4.2'],
    ['blanks', ' 42'],
    ['a line break', '42\n'],
    ['a number', 42],
    ['null', null],
  ])('rejects %s', (_name, id) => {
    expect(() => checkNativeId(id as string)).toThrow(TypeError);
    expect(() => checkNativeId(id as string)).toThrow(
      'Native IDs must be decimal strings without leading zeroes',
    );
    expect(validNativeIdOrNull(id)).toBeNull();
  });
});
