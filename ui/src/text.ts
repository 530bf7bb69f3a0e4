// Small text rules shared by the views.

/** "1 transform", "0 transforms", "2 transforms": the plural for every count but exactly 1. */
export function countText(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}

/** How many entries a list of `length` holds beyond the first `shown`; never negative. */
export function overflowCount(length: number, shown: number): number {
  return Math.max(0, length - shown);
}

/**
 * A failure as the user reads it: a fixed lead text and the error by plain string
 * conversion. The host rejects with the program's error text, so this shows that text
 * unchanged (never an "Error: " prefix of our own).
 */
export function failureText(lead: string, error: unknown): string {
  return lead + String(error);
}
