/** How a failure reads in a feed status: "Name: message" for an error, else its text. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}
