void ravluneCoreAnchor() {}
