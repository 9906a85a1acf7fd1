// examples/manual.fff with --embed-images: its images in the page, no other file asked for.
window.fffExpect = { embedded: true };
