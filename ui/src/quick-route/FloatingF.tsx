export { FloatingFView as FloatingF } from './floating-f/FloatingFView';
