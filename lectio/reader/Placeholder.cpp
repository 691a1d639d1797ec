// Reader front sources land here.
