import { describe, expect, it } from 'vitest';
import { countText, failureText, overflowCount } from '../../src/text';

describe('countText', () => {
  it.each([
    [0, '0 transforms'],
    [1, '1 transform'],
    [2, '2 transforms'],
    [11, '11 transforms'],
    [21, '21 transforms'],
  ])('%i', (count, text) => {
    expect(countText(count, 'transform')).toBe(text);
  });
});

describe('overflowCount', () => {
  it.each([
    [0, 0],
    [3, 0],
    [4, 0],
    [5, 1],
    [8, 4],
  ])('%i entries beyond the first four', (length, more) => {
    expect(overflowCount(length, 4)).toBe(more);
  });
});

describe('failureText', () => {
  it.each([
    ['a plain error text', 'boom', 'Failed to load pack data: boom'],
    ['an empty text', '', 'Failed to load pack data: '],
    ['null', null, 'Failed to load pack data: null'],
    ['a number', 404, 'Failed to load pack data: 404'],
  ])('joins the lead text and %s', (_label, error, text) => {
    expect(failureText('Failed to load pack data: ', error)).toBe(text);
  });
});
