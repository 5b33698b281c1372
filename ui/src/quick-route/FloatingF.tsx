// Stand-in for the floating F: draws nothing until the F is built.
export function FloatingF() {
  return null;
}
