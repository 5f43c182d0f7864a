/** How a failure reads in a feed status: "Name: message" for an error, else its text. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}

/**
 * How a failure reads in a panel's notice: an error's message alone, or its
 * name when it has no message, so that a failure never reads as nothing.
 */
export function failureMessage(failure: unknown): string {
  return failure instanceof Error && failure.message !== '' ? failure.message : String(failure);
}
